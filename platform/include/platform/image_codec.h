// Internal to the platform layer (and the image decoders built on it): decoding PNG (animated
// PNG included), JPEG, BMP and GIF files into full-size frames of 32-bit pixels.
//
// Pixels are blue, green, red, alpha in memory order with straight (not premultiplied)
// colour, rows top to bottom without padding. Animated images come out composited: every
// frame is the whole canvas as it is shown. A file is opened by reading its structure alone
// (size, frames, delays) and decoded one frame at a time, so that a caller can charge each frame
// before it is made; nothing a decoder allocates is larger than the canvas. An image over
// kMaxPixels per frame, kMostFrames, or the caller's allowance for all its frames, a frame
// outside its canvas, a truncated or corrupt file, or a file with no frame fails.
#ifndef HARLUNE_PLATFORM_IMAGE_CODEC_H
#define HARLUNE_PLATFORM_IMAGE_CODEC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace codec {

constexpr uint64_t kMaxPixels = uint64_t{1} << 26;          // 64 M pixels, 256 MiB a frame
constexpr uint64_t kMaxDecodedBytes = uint64_t{1} << 29;    // 512 MiB for all frames together
constexpr int kMaxSide = 32767;
// Animations are a few dozen frames; the count is bounded apart from the bytes, since a frame of
// one pixel costs its bookkeeping more than its pixels.
constexpr size_t kMostFrames = 1024;
// Encoders write about ten scans; every scan of a progressive JPEG is a pass over the whole
// image. A warning of corrupt data counts as a scan.
constexpr int kMostJpegScans = 256;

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

// An image opened for decoding, read frame by frame in order. It reads the bytes it was opened
// on, which must outlive it. Once a frame fails, every later one fails too.
class FrameReader {
public:
    virtual ~FrameReader() = default;
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    Format format() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool animated() const { return animated_; }
    int loopCount() const { return loopCount_; }
    // The frames the file holds, counted without decoding them, and each one's delay.
    size_t frameCount() const { return delaysCs_.size(); }
    int delayCs(size_t frame) const { return delaysCs_[frame]; }
    // Frames decoded so far: the next ReadFrame decodes frame framesRead().
    size_t framesRead() const { return read_; }
    // Warnings of damage the decoder read past, and the first of them.
    int warnings() const { return warnings_; }
    const std::string& firstWarning() const { return firstWarning_; }

    // The next frame, width * height * 4 bytes; false with a reason when there is none or the
    // file is damaged.
    bool ReadFrame(Frame& out, std::string* error);

protected:
    FrameReader(Format format, int width, int height) : format_(format), width_(width), height_(height) {}
    virtual bool DecodeNext(Frame& out, std::string* error) = 0;
    void Warn(const char* what);

    Format format_;
    int width_;
    int height_;
    bool animated_ = false;
    int loopCount_ = 0;
    std::vector<int> delaysCs_;  // hundredths of a second, one a frame

private:
    size_t read_ = 0;
    bool failed_ = false;
    int warnings_ = 0;
    std::string firstWarning_;
};

// Reads the structure of any supported format; null with a reason in *error when it is not one
// or its structure is damaged or too large.
std::unique_ptr<FrameReader> OpenImage(const uint8_t* data, size_t size, std::string* error);

// Decodes every frame; false with a reason in *error on failure, or when the frames would take
// more than `allowance` bytes (each is held against what is left before it is decoded).
bool Decode(const uint8_t* data, size_t size, Image& out, std::string* error,
            uint64_t allowance = kMaxDecodedBytes);

// Animated PNG: every frame composited onto the canvas with the file's blend and dispose
// operations. A PNG without an animation control chunk gives its one image. The delay of a
// frame is numerator / denominator seconds in hundredths: denominator 0 or 100 gives the
// numerator, 10 gives numerator x 10, 1000 gives numerator / 10, any other d gives
// numerator x 100 / d. Frames past the number the animation control declares are not read; an
// animation that declares none is refused.
bool DecodePng(const uint8_t* data, size_t size, Image& out, std::string* error);

// Writes straight BGRA pixels as an 8-bit RGBA PNG or a 32-bit BMP file.
bool WritePng(const std::string& path, const uint8_t* bgra, int width, int height, std::string* error);
bool WriteBmp(const std::string& path, const uint8_t* bgra, int width, int height, std::string* error);

}  // namespace codec
}  // namespace platform

#endif
