#include "kivnet/crc32.h"

#include <zlib.h>

#include "crc32_paths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KIV_CRC32_CLMUL 1
#endif

namespace kiv {
namespace crc32_paths {

uint32_t zlib(uint32_t crc, const uint8_t* data, size_t length) {
  uLong value = crc;
  // zlib counts in uInt; feed larger buffers in pieces.
  while (length > 0) {
    uInt piece = length > 0x40000000u ? 0x40000000u : uInt(length);
    value = crc32(value, data, piece);
    data += piece;
    length -= piece;
  }
  // uLong is 64 bits wide here; the value itself has 32.
  return uint32_t(value & 0xFFFFFFFFu);
}

#ifdef KIV_CRC32_CLMUL

// Carry-less multiplication folds the data many bytes at a time, which keeps
// the CRC of a tunnel datagram well below the cost of its cipher passes. Each
// fold constant is x^n mod P of the reflected polynomial, bit-reversed and
// shifted left by one: folding a 16-byte lane forward by 1024 bits uses
// n = 1056 and 992, by 512 bits 544 and 480, by 256 bits 288 and 224, by 128
// bits 160 and 96. The folded 16 bytes carry the same CRC as the data they
// replace.
namespace {

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i constants, __m128i data) {
  __m128i lo = _mm_clmulepi64_si128(x, constants, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), data);
}

inline __m128i load128(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Folds the remaining whole lanes into `x`, reduces it to the CRC register
// (a fold to 64 bits, n = 96, then to 32 bits, n = 64, then a Barrett
// reduction with floor(x^64 / P) and P, both reflected) and lets zlib take
// the tail.
__attribute__((target("pclmul,sse2"))) uint32_t finish(__m128i x, const uint8_t* p, size_t length) {
  const __m128i by128 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
  const __m128i to32 = _mm_set_epi64x(0x163cd6124LL, 0x0ccaa009eLL);
  const __m128i barrett = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  while (length >= 16) {
    x = fold(x, by128, load128(p));
    p += 16;
    length -= 16;
  }
  __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(x, to32, 0x00), _mm_srli_si128(x, 8));
  t = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(t, low32), to32, 0x10), _mm_srli_si128(t, 4));
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x10);
  __m128i r = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
  uint32_t reg = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(t, r), 4)));
  // zlib takes and gives the complement of its register.
  return zlib(~reg, p, length);
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i foldWide(__m256i x, __m256i constants,
                                                                          __m256i data) {
  __m256i lo = _mm256_clmulepi64_epi128(x, constants, 0x00);
  __m256i hi = _mm256_clmulepi64_epi128(x, constants, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(lo, hi), data);
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i load256(const uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

}  // namespace

bool cpuHasClmul() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return has;
}

bool cpuHasWideClmul() {
  static const bool has = cpuHasClmul() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
  return has;
}

__attribute__((target("pclmul,sse2"))) uint32_t clmul(const uint8_t* p, size_t length) {
  const __m128i by512 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
  const __m128i by128 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
  // The initial register (all ones) is the first data bits inverted.
  __m128i x0 = _mm_xor_si128(load128(p), _mm_cvtsi32_si128(-1));
  __m128i x1 = load128(p + 16), x2 = load128(p + 32), x3 = load128(p + 48);
  p += 64;
  length -= 64;
  while (length >= 64) {
    x0 = fold(x0, by512, load128(p));
    x1 = fold(x1, by512, load128(p + 16));
    x2 = fold(x2, by512, load128(p + 32));
    x3 = fold(x3, by512, load128(p + 48));
    p += 64;
    length -= 64;
  }
  return finish(fold(fold(fold(x0, by128, x1), by128, x2), by128, x3), p, length);
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) uint32_t wideClmul(const uint8_t* p, size_t length) {
  const __m256i by1024 = _mm256_set_epi64x(0x14a7fe880LL, 0x1e88ef372LL, 0x14a7fe880LL, 0x1e88ef372LL);
  const __m256i by256 = _mm256_set_epi64x(0x15a546366LL, 0x0f1da05aaLL, 0x15a546366LL, 0x0f1da05aaLL);
  const __m128i by128 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
  __m256i y0 = _mm256_xor_si256(load256(p), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, -1));
  __m256i y1 = load256(p + 32), y2 = load256(p + 64), y3 = load256(p + 96);
  p += 128;
  length -= 128;
  while (length >= 128) {
    y0 = foldWide(y0, by1024, load256(p));
    y1 = foldWide(y1, by1024, load256(p + 32));
    y2 = foldWide(y2, by1024, load256(p + 64));
    y3 = foldWide(y3, by1024, load256(p + 96));
    p += 128;
    length -= 128;
  }
  __m256i y = foldWide(foldWide(foldWide(y0, by256, y1), by256, y2), by256, y3);
  return finish(fold(_mm256_castsi256_si128(y), by128, _mm256_extracti128_si256(y, 1)), p, length);
}

#else

bool cpuHasClmul() { return false; }
bool cpuHasWideClmul() { return false; }
uint32_t clmul(const uint8_t* p, size_t length) { return zlib(0, p, length); }
uint32_t wideClmul(const uint8_t* p, size_t length) { return zlib(0, p, length); }

#endif

}  // namespace crc32_paths

uint32_t crc32Of(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (length >= 128 && crc32_paths::cpuHasWideClmul()) return crc32_paths::wideClmul(p, length);
  if (length >= 64 && crc32_paths::cpuHasClmul()) return crc32_paths::clmul(p, length);
  return crc32_paths::zlib(0, p, length);
}

}  // namespace kiv
