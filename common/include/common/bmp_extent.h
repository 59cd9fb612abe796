// Whether a BMP file holds every byte that stb_image's BMP reader takes from it. That reader
// reads past the end of its input as zeros and looks colours up in a palette table on its stack
// that only the file's own entries fill: a file whose header, palette or pixels lie past its end,
// or whose pixels name a colour its palette does not hold, decodes to different pixels on each
// call. The decoders built on stb_image refuse such files before it sees them.
// The walk reads the header the way that reader does (where the palette ends, where the pixels
// start, how many bytes a row takes) and leaves every other fault to it.
// Thread: any; no state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp {

namespace detail {

inline uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes a row of `width` pixels takes from the file, padding not included; 0 for a depth the
// reader refuses by itself. It refuses only the palette depths it lacks: any other depth of
// 16 or more it reads as 32 bits a pixel, so such a file must hold four bytes a pixel too.
inline uint64_t RowBytes(uint32_t bpp, uint64_t width) {
    switch (bpp) {
        case 1: return (width + 7) / 8;
        case 4: return (width + 1) / 2;
        case 8: return width;
        case 16: return 2 * width;
        case 24: return 3 * width;
        default: return bpp < 16 ? 0 : 4 * width;
    }
}

// Whether every pixel of the rows starting at `pixels` names an entry of a palette of `entries`.
inline bool IndicesWithin(const uint8_t* pixels, uint32_t bpp, uint64_t width, uint64_t height, uint64_t stride,
                          uint64_t entries) {
    for (uint64_t row = 0; row < height; ++row) {
        const uint8_t* p = pixels + row * stride;
        for (uint64_t x = 0; x < width; ++x) {
            uint32_t index = 0;
            if (bpp == 1) index = (p[x / 8] >> (7 - x % 8)) & 1;
            else if (bpp == 4) index = (x % 2 == 0) ? p[x / 2] >> 4 : p[x / 2] & 15;
            else index = p[x];
            if (index >= entries) return false;
        }
    }
    return true;
}

}  // namespace detail

// The largest side the reader accepts; larger files it refuses by itself.
constexpr int64_t kReaderMaxSide = int64_t{1} << 24;

// Null when `data` is not a BMP the reader would take, or holds every byte it would read and a
// colour for every pixel; otherwise why it does not.
inline const char* ExtentFault(const uint8_t* data, size_t size) {
    using detail::Le16;
    using detail::Le32;
    if (!data || size < 2 || data[0] != 'B' || data[1] != 'M') return nullptr;
    if (size < 18) return "BMP header cut short";
    const int64_t offset = int32_t(Le32(data + 10));
    const uint32_t infoSize = Le32(data + 14);
    if (offset < 0) return nullptr;
    if (infoSize != 12 && infoSize != 40 && infoSize != 56 && infoSize != 108 && infoSize != 124) return nullptr;
    uint64_t headerEnd = 14 + uint64_t(infoSize);
    if (size < headerEnd) return "BMP header cut short";

    int64_t width = 0, height = 0;
    uint32_t bpp = 0, compression = 0;
    if (infoSize == 12) {
        width = Le16(data + 18);
        height = Le16(data + 20);
        bpp = Le16(data + 24);
    } else {
        width = int32_t(Le32(data + 18));
        height = int32_t(Le32(data + 22));
        bpp = Le16(data + 28);
        compression = Le32(data + 30);
    }
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0 || width > kReaderMaxSide || height > kReaderMaxSide) return nullptr;
    // Colour masks follow the short info headers of 16- and 32-bit bit-field files.
    if ((infoSize == 40 || infoSize == 56) && (bpp == 16 || bpp == 32) && compression == 3) headerEnd += 12;
    if (size < headerEnd) return "BMP colour masks cut short";

    const uint64_t rowBytes = detail::RowBytes(bpp, uint64_t(width));
    if (rowBytes == 0) return nullptr;
    const bool paletted = bpp < 16;
    // The reader sizes the palette from the gap between the headers and the pixels (with a 12-byte
    // header, four entries fewer than the gap holds).
    int64_t entries = 0;
    if (infoSize == 12) {
        if (bpp < 24) entries = (offset - 14 - 24) / 3;
    } else if (paletted) {
        entries = (offset - 14 - int64_t(infoSize)) >> 2;
    }
    if (paletted) {
        if (entries <= 0) return "BMP palette missing";
        if (entries > 256) return "BMP palette too large";
        if (headerEnd + uint64_t(entries) * (infoSize == 12 ? 3 : 4) > size) return "BMP palette cut short";
    } else if (uint64_t(offset) < headerEnd) {
        return "BMP pixels start inside its header";
    }

    // Pixels start at the offset; rows are padded to four bytes, and the reader does not read the
    // last row's padding.
    const uint64_t stride = (rowBytes + 3) & ~uint64_t(3);
    const uint64_t pixelEnd = uint64_t(offset) + uint64_t(height - 1) * stride + rowBytes;
    if (pixelEnd > size) return "BMP pixels cut short";
    if (paletted && entries < (int64_t{1} << bpp) &&
        !detail::IndicesWithin(data + offset, bpp, uint64_t(width), uint64_t(height), stride, uint64_t(entries))) {
        return "BMP pixel outside its palette";
    }
    return nullptr;
}

}  // namespace bmp
