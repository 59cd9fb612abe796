#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <objbase.h>

#include <platform/unique_fd.h>

#include <cstring>

namespace {

bool fillRandom(unsigned char* buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = getrandom(buf + got, len - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (got == len) return true;
  const platform::UniqueFd fd(open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  while (got < len) {
    ssize_t n = read(fd.get(), buf + got, len - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return got == len;
}

// A GUID may stand behind a key (a session's connection id): its raw random bytes do not stay
// on the stack for a later frame to find. The barrier keeps the compiler from dropping the
// clearing as a dead store.
void wipe(void* bytes, size_t length) {
  memset(bytes, 0, length);
  __asm__ __volatile__("" : : "r"(bytes) : "memory");
}

}  // namespace

HRESULT CoCreateGuid(GUID* pguid) {
  if (!pguid) return E_INVALIDARG;
  unsigned char bytes[16];
  if (!fillRandom(bytes, sizeof bytes)) {
    wipe(bytes, sizeof bytes);
    return E_FAIL;
  }
  pguid->Data1 = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
                 static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
  pguid->Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
  // Version 4 (random) in the top bits of Data3, and the RFC 4122 variant in Data4[0].
  pguid->Data3 = static_cast<WORD>(((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) pguid->Data4[i] = bytes[8 + i];
  pguid->Data4[0] = static_cast<BYTE>((pguid->Data4[0] & 0x3F) | 0x80);
  wipe(bytes, sizeof bytes);
  return S_OK;
}
