// stb_image compiled privately for this library, for BMP files (JPEG goes through libjpeg-turbo).
// Its buffers are zeroed when allocated, and a file that does not hold what its header promises
// is refused before it is read (common/bmp_extent.h): a damaged file must decode the same every
// time instead of showing whatever memory held before.
#include "stb_unit.h"

#include <common/bmp_extent.h>

#include <cstdlib>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_BMP
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace platform {
namespace codec {

bool StbInfo(const uint8_t* data, int size, int* width, int* height) {
    if (const char* fault = bmp::ExtentFault(data, size_t(size))) {
        stbi__err(fault, "Corrupt BMP");
        return false;
    }
    int channels = 0;
    return stbi_info_from_memory(data, size, width, height, &channels) != 0;
}

uint8_t* StbLoadRgba(const uint8_t* data, int size, int* width, int* height) {
    if (const char* fault = bmp::ExtentFault(data, size_t(size))) {
        stbi__err(fault, "Corrupt BMP");
        return nullptr;
    }
    int channels = 0;
    return stbi_load_from_memory(data, size, width, height, &channels, 4);
}

void StbFree(uint8_t* pixels) { stbi_image_free(pixels); }

const char* StbFailure() {
    const char* reason = stbi_failure_reason();
    return reason ? reason : "corrupt image";
}

}  // namespace codec
}  // namespace platform
