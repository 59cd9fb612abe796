// A memory DC over a 32-bit top-down DIB section, with pixel access for the checks.
#pragma once

#include <windows.h>

#include <cstdint>

namespace gdi_test {

class Surface {
public:
    Surface(int width, int height, uint32_t fill = 0);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t* bits() const { return bits_; }
    uint32_t at(int x, int y) const { return bits_[y * width_ + x]; }
    void fill(uint32_t pixel);
    // Pixels in the rectangle that differ from `background`.
    int countDifferent(uint32_t background, const RECT& r) const;
    int countDifferent(uint32_t background) const;
    // The bounding box of the pixels that differ from `background` (empty when none).
    RECT inkBox(uint32_t background) const;

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// The pixel of a COLORREF colour as classic GDI writes it (alpha 0).
inline uint32_t GdiPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace gdi_test
