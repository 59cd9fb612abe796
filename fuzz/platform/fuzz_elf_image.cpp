// The check of a library file before the loader maps it, on any bytes: it never reads outside
// what it was given, and its verdict is repeatable.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "elf_image_linux.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("fuzz-elf-image", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<size_t>(n);
  }
  const std::string first = platform::elfImageFault(fd);
  FUZZ_CHECK(platform::elfImageFault(fd) == first);
  close(fd);
  return 0;
}
