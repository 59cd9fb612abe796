// Format detection, BMP through stb_image, and the BMP writer.
#include <platform/image_codec.h>

#include <climits>
#include <cstring>

#include "codec_common.h"
#include "stb_unit.h"

namespace platform {
namespace codec {

Format Sniff(const uint8_t* data, size_t size) {
    if (!data) return Format::Unknown;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) return Format::Gif;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Format::Jpeg;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return Format::Bmp;
    return Format::Unknown;
}

bool DecodeWithStb(const uint8_t* data, size_t size, Format format, Image& out, std::string* error) {
    out = Image();
    out.format = format;
    if (size > INT_MAX) return Fail(error, "file too large");
    int w = 0, h = 0;
    if (!StbInfo(data, static_cast<int>(size), &w, &h)) return Fail(error, StbFailure());
    if (!FitsLimits(static_cast<uint64_t>(w), static_cast<uint64_t>(h), 1)) return Fail(error, "image too large");
    uint8_t* rgba = StbLoadRgba(data, static_cast<int>(size), &w, &h);
    if (!rgba) return Fail(error, StbFailure());
    Frame frame;
    frame.pixels.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
    StbFree(rgba);
    for (size_t i = 0; i < frame.pixels.size(); i += 4) std::swap(frame.pixels[i], frame.pixels[i + 2]);
    out.width = w;
    out.height = h;
    out.frames.push_back(std::move(frame));
    return true;
}

bool Decode(const uint8_t* data, size_t size, Image& out, std::string* error) {
    switch (Sniff(data, size)) {
        case Format::Png:
            return DecodePng(data, size, out, error);
        case Format::Gif:
            return DecodeGif(data, size, out, error);
        case Format::Jpeg:
            return DecodeJpeg(data, size, out, error);
        case Format::Bmp:
            return DecodeWithStb(data, size, Format::Bmp, out, error);
        default:
            out = Image();
            return Fail(error, "unknown image format");
    }
}

bool WriteBmp(const std::string& path, const uint8_t* bgra, int width, int height, std::string* error) {
    if (!bgra || width <= 0 || height <= 0) return Fail(error, "nothing to write");
    const uint32_t imageBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(2, 54 + imageBytes);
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
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        std::remove(path.c_str());
        return Fail(error, "cannot write the BMP");
    }
    return true;
}

}  // namespace codec
}  // namespace platform
