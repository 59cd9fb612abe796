// Waits for a child process to end on the kernel's notice of it (a pidfd), not by asking again
// and again.
#ifndef HARLUNE_TESTS_PLATFORM_CHILD_EXIT_H
#define HARLUNE_TESTS_PLATFORM_CHILD_EXIT_H

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Waits up to `timeoutMs` for child `pid` to end and reaps it; true, with its wait status in
// `status`, when it ended in time. A child still running is left as it is.
inline bool waitChildExit(pid_t pid, int timeoutMs, int& status) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return false;
  pollfd ended{fd, POLLIN, 0};
  const int ready = poll(&ended, 1, timeoutMs);
  close(fd);
  return ready == 1 && waitpid(pid, &status, 0) == pid;
}

#endif
