// What UpdateLayeredWindow leaves for the display: the source pixels with their alpha, the
// blending, and only the dirty part when the indirect call names one.
#include "paint_fixture.h"

namespace paint_test {
namespace {

// A memory DC over a 32-bit top-down DIB of premultiplied pixels.
class Source {
 public:
  // The negative height makes the DIB top-down, so row 0 is the first in memory. At 32 bits a
  // pixel the rows need no padding, which is why width_ alone serves as the stride in set().
  Source(int width, int height) : width_(width) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Source() {
    // A bitmap cannot be deleted while a DC holds it, so the DC's first bitmap goes back in before
    // both are freed.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  HDC dc() const { return dc_; }
  // Nothing checks the range: x and y must lie inside the size given to the constructor. In a
  // source 40 wide, (8, 4) is index 4 * 40 + 8 = 168.
  void set(int x, int y, uint32_t pixel) { bits_[y * width_ + x] = pixel; }
  // A different, half-transparent value per pixel.
  static uint32_t pattern(int x, int y, uint32_t seed) {
    // The mask holds each colour channel to 0x7F, below the alpha of 0x80, as premultiplied pixels
    // require. With seed 0x102030, (8, 4) adds 24 + 20 = 0x2C and gives 0x8010205C.
    return 0x80000000u | ((seed + static_cast<uint32_t>(x * 3 + y * 5)) & 0x7F7F7Fu);
  }
  void fillPattern(int width, int height, uint32_t seed) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) set(x, y, pattern(x, y, seed));
    }
  }

 private:
  int width_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

using LayeredTest = PaintTest;

TEST_F(LayeredTest, TheSourcePixelsAndBlendingAreKept) {
  HWND h = window(WS_POPUP, RECT{0, 0, 10, 10}, nullptr, nullptr, WS_EX_LAYERED);
  Source source(40, 30);
  source.fillPattern(40, 30, 0x102030);
  POINT to{100, 50};
  SIZE size{24, 16};
  // The copy starts inside the source, so pixel (0, 0) of the window must be (8, 4) of the
  // pattern. The last one read, (31, 19), still lies within 40 x 30.
  POINT from{8, 4};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 200, AC_SRC_ALPHA};
  ASSERT_TRUE(UpdateLayeredWindow(h, nullptr, &to, &size, source.dc(), &from, RGB(1, 2, 3), &blend, ULW_ALPHA));

  platform::WindowPixels p;
  platform::user::LayeredBlend kept{};
  ASSERT_TRUE(platform::CopyLayeredSurface(h, &p, &kept));
  ASSERT_EQ(p.width, 24);
  ASSERT_EQ(p.height, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) ASSERT_EQ(p.at(x, y), Source::pattern(x + 8, y + 4, 0x102030)) << x << "," << y;
  }
  // The constant alpha is kept beside the pixels and not multiplied into them, or the exact
  // comparison above would fail.
  EXPECT_EQ(kept.blend.SourceConstantAlpha, 200);
  EXPECT_EQ(kept.blend.AlphaFormat, AC_SRC_ALPHA);
  EXPECT_EQ(kept.key, RGB(1, 2, 3));
  EXPECT_EQ(kept.flags, static_cast<DWORD>(ULW_ALPHA));
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right - r.left, 24);
}

TEST_F(LayeredTest, TheIndirectCallChangesOnlyTheDirtyPart) {
  HWND h = window(WS_POPUP, RECT{0, 0, 20, 20}, nullptr, nullptr, WS_EX_LAYERED);
  Source source(20, 20);
  source.fillPattern(20, 20, 0x010101);
  SIZE size{20, 20};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UPDATELAYEREDWINDOWINFO info{};
  info.cbSize = sizeof(info);
  info.psize = &size;
  info.hdcSrc = source.dc();
  info.pblend = &blend;
  info.dwFlags = ULW_ALPHA;
  // prcDirty is still null here, so the whole surface takes the first pattern.
  ASSERT_TRUE(UpdateLayeredWindowIndirect(h, &info));

  // The whole source changes, not just the dirty part, so a copy that ignored prcDirty would show
  // up outside the rectangle.
  source.fillPattern(20, 20, 0x404040);
  // Right and bottom are exclusive: 7 x 3 pixels, x from 5 to 11 and y from 6 to 8.
  const RECT dirty{5, 6, 12, 9};
  info.prcDirty = &dirty;
  ASSERT_TRUE(UpdateLayeredWindowIndirect(h, &info));
  platform::WindowPixels p;
  ASSERT_TRUE(platform::CopyLayeredSurface(h, &p, nullptr));
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= dirty.left && x < dirty.right && y >= dirty.top && y < dirty.bottom;
      ASSERT_EQ(p.at(x, y), Source::pattern(x, y, inside ? 0x404040 : 0x010101)) << x << "," << y;
    }
  }
}

TEST_F(LayeredTest, ASourceWithoutPixelsFailsAndKeepsTheOldContents) {
  HWND h = window(WS_POPUP, RECT{0, 0, 8, 8}, nullptr, nullptr, WS_EX_LAYERED);
  Source source(8, 8);
  source.fillPattern(8, 8, 0x202020);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // With null position, size and source point, the window keeps its place and its 8 x 8 size and
  // reads from the source's origin.
  ASSERT_TRUE(UpdateLayeredWindow(h, nullptr, nullptr, nullptr, source.dc(), nullptr, 0, &blend, ULW_ALPHA));

  HDC empty = CreateCompatibleDC(nullptr);  // holds only the stock 1 x 1 monochrome bitmap
  SetLastError(0);
  EXPECT_FALSE(UpdateLayeredWindow(h, nullptr, nullptr, nullptr, empty, nullptr, 0, &blend, ULW_ALPHA));
  EXPECT_NE(GetLastError(), 0u);
  DeleteDC(empty);
  platform::WindowPixels p;
  ASSERT_TRUE(platform::CopyLayeredSurface(h, &p, nullptr));
  EXPECT_EQ(p.at(3, 3), Source::pattern(3, 3, 0x202020));

  // The surface goes with its window. TearDown() checks IsWindow() and so passes over this handle.
  DestroyWindow(h);
  EXPECT_FALSE(platform::CopyLayeredSurface(h, &p, nullptr));
}

}  // namespace
}  // namespace paint_test
