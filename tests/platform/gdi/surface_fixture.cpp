/*
 * Gives the text tests a picture they can draw on through GDI and then read as plain memory. The
 * constructor ties a bitmap to a memory DC, so what is drawn through the DC shows up in the pixel
 * array that fill, countDifferent and inkBox walk.
 */
#include "surface_fixture.h"

#include <algorithm>

namespace gdi_test {

Surface::Surface(int width, int height, uint32_t fill) : width_(width), height_(height) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // The negative height puts the top row first, and 32-bit rows need no padding, so pixel (x, y)
    // is bits_[y * width_ + x].
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
    this->fill(fill);
}

Surface::~Surface() {
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
}

void Surface::fill(uint32_t pixel) { std::fill(bits_, bits_ + width_ * height_, pixel); }

int Surface::countDifferent(uint32_t background, const RECT& r) const {
    int n = 0;
    for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(height_, r.bottom); ++y) {
        for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(width_, r.right); ++x) {
            if (at(x, y) != background) ++n;
        }
    }
    return n;
}

int Surface::countDifferent(uint32_t background) const {
    return countDifferent(background, RECT{0, 0, width_, height_});
}

RECT Surface::inkBox(uint32_t background) const {
    RECT box{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (at(x, y) == background) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            // Right and bottom are exclusive: ink only at x = 4 gives 4 to 5.
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    if (box.right <= box.left) return RECT{0, 0, 0, 0};
    return box;
}

}  // namespace gdi_test
