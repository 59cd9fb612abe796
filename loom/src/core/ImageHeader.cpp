#include "ImageHeader.h"

#include <cstdlib>
#include <cstring>

namespace LOOM {

namespace {

class Bytes {
public:
    Bytes(const void* data, size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}

    bool Has(size_t at, size_t count) const { return at <= size_ && count <= size_ - at; }
    unsigned Byte(size_t at) const { return data_[at]; }
    uint32_t Le16(size_t at) const { return data_[at] | (data_[at + 1] << 8); }
    uint32_t Le32(size_t at) const { return Le16(at) | (Le16(at + 2) << 16); }
    uint32_t Be16(size_t at) const { return (data_[at] << 8) | data_[at + 1]; }
    uint32_t Be32(size_t at) const { return (Be16(at) << 16) | Be16(at + 2); }
    bool Is(size_t at, const char* text) const {
        const size_t n = std::strlen(text);
        return Has(at, n) && std::memcmp(data_ + at, text, n) == 0;
    }
    size_t Size() const { return size_; }

private:
    const unsigned char* data_;
    size_t size_;
};

// Chunks up to the image data; an animation control chunk names the frames, which is as many as
// a decoder shows (it reads none past the declared count). A declared 0 is counted as the one
// image the file holds, never as nothing.
bool ReadPng(const Bytes& b, ImageHeader* out) {
    if (!b.Has(0, 24) || !b.Is(12, "IHDR")) return false;
    out->width = b.Be32(16);
    out->height = b.Be32(20);
    out->frames = 1;
    for (size_t at = 8; b.Has(at, 8);) {
        const uint32_t length = b.Be32(at);
        if (b.Is(at + 4, "IDAT") || b.Is(at + 4, "IEND")) break;
        if (b.Is(at + 4, "acTL") && length == 8 && b.Has(at + 8, 4)) {
            out->frames = b.Be32(at + 8) == 0 ? 1 : b.Be32(at + 8);
            break;
        }
        if (!b.Has(at + 8, size_t{length} + 4)) break;
        at += 8 + size_t{length} + 4;
    }
    return true;
}

// Past a run of data sub-blocks (each a length byte and its bytes, ended by a zero length).
size_t SkipSubBlocks(const Bytes& b, size_t at) {
    while (b.Has(at, 1) && b.Byte(at) != 0) at += 1 + b.Byte(at);
    return at + 1;
}

// Every frame is composited onto a canvas of the logical screen's size.
bool ReadGif(const Bytes& b, ImageHeader* out) {
    if (!b.Has(0, 13)) return false;
    out->width = b.Le16(6);
    out->height = b.Le16(8);
    const unsigned packed = b.Byte(10);
    size_t at = 13 + ((packed & 0x80) ? 3u << ((packed & 7) + 1) : 0u);
    uint32_t frames = 0;
    while (b.Has(at, 1)) {
        const unsigned introducer = b.Byte(at);
        if (introducer == 0x2C) {
            if (!b.Has(at, 10)) break;
            ++frames;
            const unsigned local = b.Byte(at + 9);
            at += 10 + ((local & 0x80) ? 3u << ((local & 7) + 1) : 0u) + 1;  // and the code size byte
            at = SkipSubBlocks(b, at);
        } else if (introducer == 0x21) {
            at = SkipSubBlocks(b, at + 2);
        } else {
            break;  // the trailer, or bytes the decoder will refuse
        }
    }
    out->frames = frames == 0 ? 1 : frames;
    return true;
}

// The first frame header's size; markers without a length are stepped over.
bool ReadJpeg(const Bytes& b, ImageHeader* out) {
    for (size_t at = 2; b.Has(at, 2);) {
        if (b.Byte(at) != 0xFF) return false;
        const unsigned marker = b.Byte(at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
            at += 2;
            continue;
        }
        if (!b.Has(at + 2, 2)) return false;
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (!b.Has(at + 5, 4)) return false;
            out->height = b.Be16(at + 5);
            out->width = b.Be16(at + 7);
            out->frames = 1;
            return true;
        }
        at += 2 + b.Be16(at + 2);
    }
    return false;
}

bool ReadBmp(const Bytes& b, ImageHeader* out) {
    if (!b.Has(14, 4)) return false;
    const uint32_t headerSize = b.Le32(14);
    if (headerSize == 12) {
        if (!b.Has(18, 4)) return false;
        out->width = b.Le16(18);
        out->height = b.Le16(20);
    } else {
        if (!b.Has(18, 8)) return false;
        // A negative height means rows stored top-down.
        out->width = static_cast<uint32_t>(std::llabs(static_cast<int32_t>(b.Le32(18))));
        out->height = static_cast<uint32_t>(std::llabs(static_cast<int32_t>(b.Le32(22))));
    }
    out->frames = 1;
    return true;
}

}  // namespace

bool ReadImageHeader(const void* data, size_t size, ImageHeader* out) {
    *out = ImageHeader();
    if (!data) return false;
    const Bytes b(data, size);
    if (b.Is(0, "\x89PNG\r\n\x1a\n")) return ReadPng(b, out);
    if (b.Is(0, "GIF87a") || b.Is(0, "GIF89a")) return ReadGif(b, out);
    if (b.Is(0, "\xFF\xD8\xFF")) return ReadJpeg(b, out);
    if (b.Is(0, "BM")) return ReadBmp(b, out);
    return false;
}

}  // namespace LOOM
