// Shared by the decoders: failure reports and the size checks made before allocating.
#pragma once

#include <platform/image_codec.h>

#include <cstdio>
#include <string>

namespace platform {
namespace codec {

inline bool Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

// Whether `frames` frames of width x height may be decoded.
inline bool FitsLimits(uint64_t width, uint64_t height, uint64_t frames) {
    if (width == 0 || height == 0 || width > static_cast<uint64_t>(kMaxSide) ||
        height > static_cast<uint64_t>(kMaxSide)) {
        return false;
    }
    uint64_t pixels = width * height;
    return pixels <= kMaxPixels && frames <= kMaxDecodedBytes / (pixels * 4);
}

bool DecodeJpeg(const uint8_t* data, size_t size, Image& out, std::string* error);
bool DecodeGif(const uint8_t* data, size_t size, Image& out, std::string* error);
bool DecodeWithStb(const uint8_t* data, size_t size, Format format, Image& out, std::string* error);

}  // namespace codec
}  // namespace platform
