// Format detection, BMP through stb_image, and the BMP writer.
#include <platform/image_codec.h>

#include <climits>
#include <cstring>
#include <utility>

#include "codec_common.h"
#include "stb_unit.h"

namespace platform {
namespace codec {

// Each test checks the size before it reads, so short input falls through to Unknown instead of
// being read past its end. Only the signature is looked at; whether the rest holds up is left to
// the openers.
Format Sniff(const uint8_t* data, size_t size) {
    if (!data) return Format::Unknown;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) return Format::Gif;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Format::Jpeg;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return Format::Bmp;
    return Format::Unknown;
}

namespace {

// A still image stb_image decodes (BMP).
class StbReader : public FrameReader {
public:
    // Keeps the pointer, not a copy: the bytes must outlive the reader. The single zero delay is
    // what ReadFrame looks up for the one frame.
    StbReader(const uint8_t* data, size_t size, Format format, int width, int height)
        : FrameReader(format, width, height), data_(data), size_(size) {
        delaysCs_.assign(1, 0);
    }

private:
    bool DecodeNext(Frame& out, std::string* error) override {
        int w = 0, h = 0;
        uint8_t* rgba = StbLoadRgba(data_, static_cast<int>(size_), &w, &h);
        if (!rgba) return Fail(error, StbFailure());
        // Width and height were fixed at opening and callers index the pixels by them, so a
        // different size here would put rows in the wrong place or past the end.
        if (w != width_ || h != height_) {
            StbFree(rgba);
            return Fail(error, "image size changed while decoding");
        }
        out.pixels.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
        StbFree(rgba);
        // RGBA to BGRA: bytes 0 and 2 of each pixel change places, green and alpha stay.
        for (size_t i = 0; i < out.pixels.size(); i += 4) std::swap(out.pixels[i], out.pixels[i + 2]);
        return true;
    }

    const uint8_t* data_;
    size_t size_;
};

}  // namespace

std::unique_ptr<FrameReader> OpenWithStb(const uint8_t* data, size_t size, Format format, std::string* error) {
    // The length is passed on as an int, so a larger one would be cut.
    if (size > INT_MAX) return FailOpen(error, "file too large");
    int w = 0, h = 0;
    if (!StbInfo(data, static_cast<int>(size), &w, &h)) return FailOpen(error, StbFailure());
    if (!FitsLimits(static_cast<uint64_t>(w), static_cast<uint64_t>(h), 1)) return FailOpen(error, "image too large");
    return std::make_unique<StbReader>(data, size, format, w, h);
}

std::unique_ptr<FrameReader> OpenImage(const uint8_t* data, size_t size, std::string* error) {
    switch (Sniff(data, size)) {
        case Format::Png:
            return OpenPng(data, size, error);
        case Format::Gif:
            return OpenGif(data, size, error);
        case Format::Jpeg:
            return OpenJpeg(data, size, error);
        case Format::Bmp:
            return OpenWithStb(data, size, Format::Bmp, error);
        default:
            return FailOpen(error, "unknown image format");
    }
}

// The format is set before opening, so it is known even when decoding fails. A failed open gives a
// null reader, which DecodeAll turns into false, leaving the reason the opener gave.
bool Decode(const uint8_t* data, size_t size, Image& out, std::string* error, uint64_t allowance) {
    out = Image();
    out.format = Sniff(data, size);
    std::unique_ptr<FrameReader> reader = OpenImage(data, size, error);
    return DecodeAll(reader.get(), out, error, allowance);
}

bool WriteBmp(const std::string& path, const uint8_t* bgra, int width, int height, std::string* error) {
    if (!bgra || width <= 0 || height <= 0) return Fail(error, "nothing to write");
    const uint32_t imageBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    uint8_t header[54] = {'B', 'M'};
    // Little-endian whatever the host: 300 is stored as 2C 01 00 00.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(2, 54 + imageBytes);
    // The pixels start after the 14-byte file header and the 40-byte info header, 54 in all.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(-height));  // top-down rows
    header[26] = 1;
    header[28] = 32;
    put32(34, imageBytes);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return Fail(error, "cannot create the file");
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
              std::fwrite(bgra, 1, imageBytes, file) == imageBytes;
    // Buffered data may fail to reach the disk only at close, so that result counts too; a partial
    // file is removed.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        std::remove(path.c_str());
        return Fail(error, "cannot write the BMP");
    }
    return true;
}

}  // namespace codec
}  // namespace platform
