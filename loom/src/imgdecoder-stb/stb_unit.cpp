// stb_image compiled privately for the decoder plug-in. Its buffers are zeroed when allocated: a
// damaged JPEG can leave whole components or coefficient blocks unwritten, and those must come
// out the same on every decode instead of showing whatever the heap held before. For the same
// reason a BMP that does not hold what its header promises is refused (common/bmp_extent.h).
#include "stb_unit.h"

#include <common/bmp_extent.h>

#include <cstdlib>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

// This stb_image release builds a Huffman table from a DHT segment's sixteen code counts
// without checking that they add up to at most 256 symbols: larger sums write past the table.
// Files with such a table are refused before stb_image sees them. The walk follows the
// segments by their lengths and, like stb_image, looks for the next marker byte by byte in
// whatever lies between them (entropy-coded data, padding, junk).
bool HuffmanTablesFit(const uint8_t* data, int size) {
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return true;
    auto at = [&](long i) -> int { return i < size ? data[i] : 0; };
    long i = 2;
    while (i + 1 < size) {
        if (data[i] != 0xFF) {
            ++i;
            continue;
        }
        const int m = data[i + 1];
        if (m == 0xFF) {
            ++i;
            continue;
        }
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            i += 2;
            continue;
        }
        if (m == 0xD9) return true;
        const long length = (at(i + 2) << 8) | at(i + 3);
        if (m == 0xC4) {
            // As stb_image reads it: tables until the length is used up, counts read even past it.
            long p = i + 4, left = length - 2;
            while (left > 0 && p < size) {
                int symbols = 0;
                for (int k = 0; k < 16; ++k) symbols += at(p + 1 + k);
                if (symbols > 256) return false;
                p += 17 + symbols;
                left -= 17 + symbols;
            }
        }
        i += 2 + length;
    }
    return true;
}

// Whether stb_image may read the file, with the reason set when it may not.
bool Readable(const uint8_t* data, int size) {
    if (!HuffmanTablesFit(data, size)) {
        stbi__err("bad DHT header", "Corrupt JPEG");
        return false;
    }
    if (const char* fault = bmp::ExtentFault(data, size_t(size))) {
        stbi__err(fault, "Corrupt BMP");
        return false;
    }
    return true;
}

}  // namespace

namespace LOOM {
namespace stb {

bool StbInfo(const uint8_t* data, int size, int* width, int* height) {
    if (!Readable(data, size)) return false;
    int channels = 0;
    return stbi_info_from_memory(data, size, width, height, &channels) != 0;
}

uint8_t* StbLoadRgba(const uint8_t* data, int size, int* width, int* height) {
    if (!Readable(data, size)) return nullptr;
    int channels = 0;
    return stbi_load_from_memory(data, size, width, height, &channels, 4);
}

void StbFree(uint8_t* pixels) { stbi_image_free(pixels); }

const char* StbFailure() {
    const char* reason = stbi_failure_reason();
    return reason ? reason : "corrupt image";
}

}  // namespace stb
}  // namespace LOOM
