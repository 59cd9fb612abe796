// Internal to the platform layer (and the image decoders built on it): decoding PNG (animated
// PNG included), JPEG, BMP and GIF files into full-size frames of 32-bit pixels.
//
// Pixels are blue, green, red, alpha in memory order with straight (not premultiplied)
// colour, rows top to bottom without padding. Animated images come out composited: every
// frame is the whole canvas as it is shown. Sizes in a file header are checked before any
// allocation: an image over kMaxPixels per frame or kMaxDecodedBytes for all its frames, a
// truncated or corrupt file, or a file with no frame fails.
#ifndef HARLUNE_PLATFORM_IMAGE_CODEC_H
#define HARLUNE_PLATFORM_IMAGE_CODEC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace codec {

constexpr uint64_t kMaxPixels = uint64_t{1} << 26;          // 64 M pixels, 256 MiB a frame
constexpr uint64_t kMaxDecodedBytes = uint64_t{1} << 29;    // 512 MiB for all frames together
constexpr int kMaxSide = 32767;

enum class Format { Unknown, Png, Jpeg, Bmp, Gif };

struct Frame {
    std::vector<uint8_t> pixels;  // width * height * 4
    // Display time in hundredths of a second, as the file gives it (0 when it gives none).
    int delayCs = 0;
};

struct Image {
    Format format = Format::Unknown;
    int width = 0;
    int height = 0;
    bool animated = false;
    int loopCount = 0;
    std::vector<Frame> frames;
};

Format Sniff(const uint8_t* data, size_t size);

// Decodes any supported format; false with a reason in *error on failure.
bool Decode(const uint8_t* data, size_t size, Image& out, std::string* error);

// Animated PNG: every frame composited onto the canvas with the file's blend and dispose
// operations. A PNG without an animation control chunk gives its one image. The delay of a
// frame is numerator / denominator seconds in hundredths: denominator 0 or 100 gives the
// numerator, 10 gives numerator x 10, 1000 gives numerator / 10, any other d gives
// numerator x 100 / d.
bool DecodePng(const uint8_t* data, size_t size, Image& out, std::string* error);

// Writes straight BGRA pixels as an 8-bit RGBA PNG or a 32-bit BMP file.
bool WritePng(const std::string& path, const uint8_t* bgra, int width, int height, std::string* error);
bool WriteBmp(const std::string& path, const uint8_t* bgra, int width, int height, std::string* error);

}  // namespace codec
}  // namespace platform

#endif
