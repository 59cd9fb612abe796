// The ways crc32Of can compute its value; all give zlib's CRC-32. Exposed so
// that each path can be checked on a machine that would not pick it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {
namespace crc32_paths {

// zlib's own routine, continuing from `crc` (0 for a new message).
uint32_t zlib(uint32_t crc, const uint8_t* data, size_t length);

// Carry-less multiplication with 128-bit registers; needs `length` >= 64.
bool cpuHasClmul();
uint32_t clmul(const uint8_t* data, size_t length);

// The same with 256-bit registers; needs `length` >= 128.
bool cpuHasWideClmul();
uint32_t wideClmul(const uint8_t* data, size_t length);

}  // namespace crc32_paths
}  // namespace kiv
