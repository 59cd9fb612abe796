// The library's own stb_image: header sizes, RGBA decoding and the reason of the last failure.
#pragma once

#include <cstdint>

namespace platform {
namespace codec {

bool StbInfo(const uint8_t* data, int size, int* width, int* height);
// Four bytes a pixel in R, G, B, A order; null on failure. Freed with StbFree.
uint8_t* StbLoadRgba(const uint8_t* data, int size, int* width, int* height);
void StbFree(uint8_t* pixels);
const char* StbFailure();

}  // namespace codec
}  // namespace platform
