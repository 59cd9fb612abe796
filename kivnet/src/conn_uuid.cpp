#include "kivnet/conn_uuid.h"

#include <winsock2.h>

#include <objbase.h>
#include <sodium.h>

#include <cstdio>
#include <string>

namespace kiv {
namespace udpcomm {

namespace {

constexpr size_t kConnUuidLength = 32;

// The session key is made from this text: it must be unpredictable even
// when the system's GUID source fails. Written into the caller's GUID, which
// the caller wipes: no copy is left in this frame.
void randomGuid(GUID& guid) {
  guid = GUID{};
  if (CoCreateGuid(&guid) == S_OK) return;
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  struct Wipe {
    unsigned char* bytes;
    ~Wipe() { sodium_memzero(bytes, 16); }
  } wipe{bytes};
  guid.Data1 = DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | bytes[3];
  guid.Data2 = WORD(bytes[4] << 8 | bytes[5]);
  guid.Data3 = WORD(((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  guid.Data4[0] = BYTE((guid.Data4[0] & 0x3F) | 0x80);
}

}  // namespace

std::string makeConnUuid() {
  GUID g;
  randomGuid(g);
  char text[64];
  std::snprintf(text, sizeof text, "%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X", unsigned(g.Data1),
                unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  // The text may become a session key: it is built in one allocation, and
  // the stack copies are wiped.
  std::string uuid;
  uuid.reserve(kConnUuidLength);
  for (const char* p = text; *p != 0 && uuid.size() < kConnUuidLength; ++p) {
    if (*p != '-') uuid.push_back(*p);
  }
  uuid.resize(kConnUuidLength, '\0');
  sodium_memzero(text, sizeof text);
  sodium_memzero(&g, sizeof g);
  return uuid;
}

}  // namespace udpcomm
}  // namespace kiv
