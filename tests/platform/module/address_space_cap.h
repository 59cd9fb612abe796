// Caps what the calling process may map from here on: the tests that give a library or a name
// more than memory could hold run in a child process under it.
#ifndef HARLUNE_TESTS_ADDRESS_SPACE_CAP_H
#define HARLUNE_TESTS_ADDRESS_SPACE_CAP_H

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

// From here on the process may map only `headroom` bytes more; the process ends with 4 when
// the cap cannot be set.
inline void limitAddressSpace(size_t headroom) {
  size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t limit = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + headroom;
  const rlimit cap = {limit, limit};
  if (pages == 0 || setrlimit(RLIMIT_AS, &cap) != 0) _exit(4);
}

#endif
