#include "inet_checksum.h"

#include <immintrin.h>

#include <cstring>

namespace tap_offload {

namespace {

// The 32-bit words of `blocks` blocks of 32 bytes, summed side by side in 64-bit lanes: a
// frame's checksum is checked or made for every packet of a tunnel at gigabits.
__attribute__((target("avx2"))) uint64_t block_words_avx2(const uint8_t* data, size_t blocks) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i low = zero;
  __m256i high = zero;
  for (size_t i = 0; i < blocks; ++i) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * i));
    low = _mm256_add_epi64(low, _mm256_unpacklo_epi32(v, zero));
    high = _mm256_add_epi64(high, _mm256_unpackhi_epi32(v, zero));
  }
  alignas(32) uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(low, high));
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

uint64_t block_words(const uint8_t* data, size_t blocks) {
  if (blocks == 0) return 0;
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return block_words_avx2(data, blocks);
  uint64_t words = 0;
  for (size_t i = 0; i < blocks; ++i, data += 32) {
    uint32_t w[8];
    memcpy(w, data, sizeof(w));
    words += static_cast<uint64_t>(w[0]) + w[1] + w[2] + w[3] + w[4] + w[5] + w[6] + w[7];
  }
  return words;
}

}  // namespace

// Sums 32-bit words in host order into 64 bits and swaps once at the end: the one's-complement
// sum does not care where the carries go, only that none is lost.
uint64_t checksum_add(uint64_t sum, const uint8_t* data, size_t length) {
  uint64_t words = block_words(data, length / 32);
  data += length / 32 * 32;
  length %= 32;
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
