// CRC-32 as zlib computes it (reflected polynomial 0xEDB88320, initial 0).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

uint32_t crc32Of(const void* data, size_t length);

}  // namespace kiv
