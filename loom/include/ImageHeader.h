// The size an image file will decode to, read from its header alone: width and height of its
// canvas and its number of frames. Lets a loader charge an image against a budget before a
// decoder allocates anything for it. Reads nothing outside the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace LOOM {

struct ImageHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frames = 0;
};

// PNG (its animation control chunk gives the frames), GIF (its image blocks are counted), JPEG
// and BMP; false for anything else or a header cut short.
bool ReadImageHeader(const void* data, size_t size, ImageHeader* out);

}  // namespace LOOM
