// Small image files made in memory for the decoder tests: PNG, JPEG and BMP through
// stb_image_write, GIF through giflib, animated PNG assembled from PNG frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace image_fixtures {

// Pixels are R, G, B, A bytes, rows top to bottom.
std::vector<uint8_t> MakePng(int width, int height, const std::vector<uint8_t>& rgba);
std::vector<uint8_t> MakeJpeg(int width, int height, const std::vector<uint8_t>& rgba);
// The JPEG with its scan cut down to the first colour component: the other components are
// never written by the file, so a decoder must not fill them from leftover memory.
std::vector<uint8_t> ScanFirstComponentOnly(const std::vector<uint8_t>& jpeg);
// A grey progressive JPEG (through libjpeg) whose AC coefficients are sent one at a time, each
// in a first scan and `refinements` scans of successive approximation: 1 + 63 x (refinements + 1)
// scans, each one valid.
std::vector<uint8_t> MakeProgressiveJpeg(int width, int height, int refinements);
// The JPEG with `copies` more copies of its last scan's header, without data, before its end:
// scans a decoder must step through, each a corrupt one.
std::vector<uint8_t> WithEmptyScans(const std::vector<uint8_t>& jpeg, int copies);
std::vector<uint8_t> MakeBmp(int width, int height, const std::vector<uint8_t>& rgba);
// A bottom-up BMP written byte by byte: an info header of `infoSize` bytes (12, 40 or 108) with
// zeroed colour fields, then the palette (given as R, G, B triples, kept as B, G, R with a fourth
// zero byte unless the header is 12 bytes), then rows of `bpp`-bit pixels padded to four bytes. `pixels` are palette
// indices (1, 4, 8 bits) or B, G, R bytes (24 bits), rows bottom to top as the file keeps them.
std::vector<uint8_t> MakeBmpRaw(uint32_t infoSize, int bpp, int width, int height, const std::vector<uint8_t>& palette,
                                const std::vector<uint8_t>& pixels);
// The 33-byte file fuzzing found: 1 bit a pixel, a 108-byte info header the file does not hold,
// pixels said to start at byte 54, so that no palette entry is ever read.
std::vector<uint8_t> BmpHeaderCutShort();
// The 122-byte file fuzzing found: 254 x 31235 pixels of depth 36896 (read as 32 bits a pixel),
// colour masks in its 108-byte header, and no pixel bytes at all.
std::vector<uint8_t> BmpOfAnOddDepthWithoutPixels();
std::vector<uint8_t> Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

struct GifFrame {
    int left, top, width, height;
    std::vector<uint8_t> indices;
    int delayCs;
    int disposal;     // 0 unspecified, 1 keep, 2 background, 3 previous
    int transparent;  // palette index, or -1
};
// palette: R, G, B triples (a power of two of them).
std::vector<uint8_t> MakeGif(int width, int height, const std::vector<uint8_t>& palette,
                             const std::vector<GifFrame>& frames);

struct ApngFrame {
    uint32_t x, y, width, height;
    std::vector<uint8_t> rgba;
    uint16_t delayNum, delayDen;
    uint8_t dispose, blend;
};
// The first frame is the default image.
std::vector<uint8_t> MakeApng(uint32_t width, uint32_t height, const std::vector<ApngFrame>& frames, uint32_t plays);

// Replaces a chunk's data bytes at an offset and mends its CRC (for corrupt-header cases).
void PatchChunk(std::vector<uint8_t>& png, const char type[4], size_t offset, const std::vector<uint8_t>& bytes);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace image_fixtures
