// The Internet checksum (one's-complement sum of 16-bit big-endian words) in pieces: sums
// of byte ranges are added up and folded at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tap_offload {

// Adds the bytes to a running sum; a range of odd length must be the last of the sum.
uint64_t checksum_add(uint64_t sum, const uint8_t* data, size_t length);
// The sum of the IPv4 pseudo-header of a transport segment of `length` bytes.
uint64_t pseudo_header_sum(const uint8_t* ip_header, uint8_t protocol, uint32_t length);
// The sum folded to 16 bits, not complemented.
uint16_t checksum_fold(uint64_t sum);
// The checksum to store: the folded sum, complemented.
inline uint16_t checksum_finish(uint64_t sum) { return static_cast<uint16_t>(~checksum_fold(sum)); }

inline uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t load32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline void store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace tap_offload
