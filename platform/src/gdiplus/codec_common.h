// Shared by the decoders: failure reports and the size checks made before allocating.
#pragma once

#include <platform/image_codec.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {
namespace codec {

inline bool Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

// For the openers: a failure that leaves no reader.
inline std::nullptr_t FailOpen(std::string* error, const char* reason) {
    Fail(error, reason);
    return nullptr;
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

// Whether a frame at (left, top) of width x height lies inside a canvas of canvasWidth x canvasHeight.
inline bool InsideCanvas(uint64_t left, uint64_t top, uint64_t width, uint64_t height, uint64_t canvasWidth,
                         uint64_t canvasHeight) {
    return left <= canvasWidth && top <= canvasHeight && width <= canvasWidth - left && height <= canvasHeight - top;
}

// The format's reader: its structure read and checked, nothing decoded yet.
std::unique_ptr<FrameReader> OpenPng(const uint8_t* data, size_t size, std::string* error);
std::unique_ptr<FrameReader> OpenJpeg(const uint8_t* data, size_t size, std::string* error);
std::unique_ptr<FrameReader> OpenGif(const uint8_t* data, size_t size, std::string* error);
std::unique_ptr<FrameReader> OpenWithStb(const uint8_t* data, size_t size, Format format, std::string* error);

// Every frame of the reader into `out`, each held against the allowance before it is decoded.
bool DecodeAll(FrameReader* reader, Image& out, std::string* error, uint64_t allowance);

}  // namespace codec
}  // namespace platform
