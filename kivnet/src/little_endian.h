// Little-endian integers of the forward-error-correction and reliable
// channels (the rest of the protocol is big-endian).
#pragma once

#include <cstdint>

namespace kiv {
namespace le {

inline uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

inline uint32_t read32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint8_t* write16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  return p + 2;
}

inline uint8_t* write32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
  return p + 4;
}

}  // namespace le
}  // namespace kiv
