#include "inet_checksum.h"

#include <cstring>

namespace tap_offload {

// Sums 32-bit words in host order into 64 bits and swaps once at the end: the one's-complement
// sum does not care where the carries go, only that none is lost.
uint64_t checksum_add(uint64_t sum, const uint8_t* data, size_t length) {
  uint64_t words = 0;
  while (length >= 32) {
    uint32_t w[8];
    memcpy(w, data, sizeof(w));
    words += static_cast<uint64_t>(w[0]) + w[1] + w[2] + w[3] + w[4] + w[5] + w[6] + w[7];
    data += 32;
    length -= 32;
  }
  while (length >= 4) {
    uint32_t w;
    memcpy(&w, data, 4);
    words += w;
    data += 4;
    length -= 4;
  }
  if (length >= 2) {
    uint16_t w;
    memcpy(&w, data, 2);
    words += w;
    data += 2;
    length -= 2;
  }
  if (length == 1) {
    const uint8_t last[2] = {data[0], 0};
    uint16_t w;
    memcpy(&w, last, 2);
    words += w;
  }
  // Fold the host-order sum to 16 bits, then bring it to network order.
  while (words >> 16) words = (words & 0xFFFF) + (words >> 16);
  const uint16_t folded = static_cast<uint16_t>(words);
  uint8_t bytes[2];
  memcpy(bytes, &folded, 2);
  return sum + load16(bytes);
}

uint64_t pseudo_header_sum(const uint8_t* ip_header, uint8_t protocol, uint32_t length) {
  uint64_t sum = checksum_add(0, ip_header + 12, 8);
  return sum + protocol + length;
}

uint16_t checksum_fold(uint64_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(sum);
}

}  // namespace tap_offload
