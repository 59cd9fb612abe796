// Layered windows: per-pixel alpha blended by a compositing manager where one runs; where none
// does, cut to their drawn pixels and composited onto black; constant alpha and the invisible
// layered window.
#include <cstdlib>

#include "display_fixture.h"

namespace display_test {
namespace {

constexpr int kSize = 64;

// Premultiplied BGRA: the left half red at half alpha, the right half opaque blue, the bottom
// quarter fully transparent.
uint32_t sourcePixel(int x, int y) {
  if (y >= kSize * 3 / 4) return 0;
  return x < kSize / 2 ? 0x80800000u : 0xFF0000FFu;
}

// Gives the window its contents (from `pixel`, or the part `dirty` of them) through
// UpdateLayeredWindow, as a translucent host does.
void updateLayered(HWND h, BYTE constantAlpha, uint32_t (*pixel)(int, int) = sourcePixel,
                   const RECT* dirty = nullptr) {
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, bmp);
  auto* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) px[y * kSize + x] = pixel(x, y);
  }
  HGDIOBJ old = SelectObject(dc, bmp);
  POINT origin{0, 0};
  SIZE size{kSize, kSize};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, constantAlpha, AC_SRC_ALPHA};
  UPDATELAYEREDWINDOWINFO info{sizeof info, nullptr, nullptr, &size, dc, &origin, 0, &blend, ULW_ALPHA, dirty};
  EXPECT_TRUE(UpdateLayeredWindowIndirect(h, &info));
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

// What one channel shows: the premultiplied source (times the constant alpha) over the backdrop.
int over(int source, int alpha, int constant, int backdrop) {
  const int s = source * constant / 255, a = alpha * constant / 255;
  return s + backdrop * (255 - a) / 255;
}

uint32_t expected(int x, int y, BYTE constant, uint32_t backdrop) {
  const uint32_t p = sourcePixel(x, y);
  const int a = static_cast<int>(p >> 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= static_cast<uint32_t>(over((p >> shift) & 0xFF, a, constant, (backdrop >> shift) & 0xFF)) << shift;
  }
  return out;
}

bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
  }
  return true;
}

HWND layeredWindow(DisplayTest&, Handler* handler) {
  HWND h = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, testClass(), L"layered", WS_POPUP, 300, 200, kSize,
                           kSize, nullptr, nullptr, nullptr, handler);
  ShowWindow(h, SW_SHOWNOACTIVATE);
  return h;
}

class LayeredDisplayTest : public DisplayTest {
 protected:
  // The screen where the window is, checked against what blending should give.
  bool showsBlended(HWND h, BYTE constant) {
    RECT r;
    GetWindowRect(h, &r);
    xtest::Shot around;
    if (!server_.grabRoot(r.left - 4, r.top, 2, 1, &around)) return false;
    const uint32_t backdrop = around.at(0, 0);
    xtest::Shot shot;
    if (!server_.grabRoot(r.left, r.top, kSize, kSize, &shot)) return false;
    for (int y = 0; y < kSize; y += 3) {
      for (int x = 0; x < kSize; x += 3) {
        if (!near(shot.at(x, y), expected(x, y, constant, backdrop))) return false;
      }
    }
    return true;
  }
};

TEST_F(LayeredDisplayTest, WithoutACompositorTheWindowIsCutToItsPixelsAndBlendedOntoBlack) {
  openDisplay();
  ASSERT_FALSE(platform::display::DisplayComposited());
  // A white window below: what the layered window does not cover must show it.
  Handler white = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(h, &ps);
    return true;
  };
  track(shownWindow(L"below", WS_POPUP, RECT{280, 180, 400, 300}, &white));
  Handler none;
  HWND h = track(layeredWindow(*this, &none));
  settle();
  EXPECT_FALSE(viewable(h)) << "a layered window without contents shows nothing";
  updateLayered(h, 255);
  ASSERT_TRUE(pumpUntil([&] { return viewable(h); }));
  settle();
  RECT r;
  GetWindowRect(h, &r);
  xtest::Shot shot;
  ASSERT_TRUE(server_.grabRoot(r.left, r.top, kSize, kSize, &shot));
  keepShot(h, "cut-over-black");
  for (int y = 0; y < kSize; y += 7) {
    for (int x = 0; x < kSize; x += 7) {
      // Drawn pixels over black; the fully transparent quarter is not part of the window.
      const uint32_t want = sourcePixel(x, y) ? expected(x, y, 255, 0) : 0xFFFFFFu;
      EXPECT_EQ(want, shot.at(x, y) & 0xFFFFFFu) << x << "," << y;
    }
  }
  // The constant alpha weighs every pixel.
  updateLayered(h, 128);
  settle();
  ASSERT_TRUE(server_.grabWindow(xOf(h), &shot));
  EXPECT_TRUE(near(expected(48, 10, 128, 0), shot.at(48, 10)));
  EXPECT_TRUE(near(expected(10, 10, 128, 0), shot.at(10, 10)));
}

TEST_F(LayeredDisplayTest, WithoutACompositorTheCutFollowsTheDirtyRowsAndKeepsTheOthers) {
  openDisplay();
  ASSERT_FALSE(platform::display::DisplayComposited());
  Handler white = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(h, &ps);
    return true;
  };
  track(shownWindow(L"below", WS_POPUP, RECT{280, 180, 400, 300}, &white));
  Handler none;
  HWND h = track(layeredWindow(*this, &none));
  updateLayered(h, 255);
  ASSERT_TRUE(pumpUntil([&] { return viewable(h); }));
  settle();
  // Opaque green everywhere, but only the bottom quarter's rows (and only some columns) are
  // said to change; transparent everywhere, then, with the same part dirty.
  auto green = [](int, int) -> uint32_t { return 0xFF00C000u; };
  auto clear = [](int, int) -> uint32_t { return 0; };
  const RECT bottom{8, kSize * 3 / 4, 40, kSize};
  const int bottomRow = kSize * 7 / 8, topRow = kSize / 4;
  RECT r;
  GetWindowRect(h, &r);
  auto screenAt = [&](int x, int y) {
    xtest::Shot shot;
    EXPECT_TRUE(server_.grabRoot(r.left, r.top, kSize, kSize, &shot));
    return shot.at(x, y) & 0xFFFFFFu;
  };
  updateLayered(h, 255, green, &bottom);
  settle();
  keepShot(h, "dirty-rows-drawn");
  EXPECT_EQ(0x00C000u, screenAt(20, bottomRow)) << "the dirty part's pixels show";
  EXPECT_EQ(0xFFFFFFu, screenAt(50, bottomRow)) << "the row's pixels outside the dirty part stay as they were";
  EXPECT_EQ(expected(50, topRow, 255, 0), screenAt(50, topRow)) << "rows outside the dirty part keep their cut";
  updateLayered(h, 255, clear, &bottom);
  settle();
  EXPECT_EQ(0xFFFFFFu, screenAt(20, bottomRow)) << "the window is cut where its pixels became transparent";
  EXPECT_EQ(expected(10, topRow, 255, 0), screenAt(10, topRow));
}

TEST_F(LayeredDisplayTest, WithACompositorPerPixelAlphaBlendsWithWhatLiesBelow) {
  std::string why;
  if (!server_.startCompositor(&why)) GTEST_SKIP() << why;
  openDisplay();
  ASSERT_TRUE(platform::display::DisplayComposited());
  Handler none;
  HWND h = track(layeredWindow(*this, &none));
  updateLayered(h, 255);
  ASSERT_TRUE(pumpUntil([&] { return viewable(h); }));
  settle();
  // The compositor paints when it gets to it.
  EXPECT_TRUE(pumpUntil([&] { return showsBlended(h, 255); })) << "the screen never showed the blend";
  keepShot(h, "blended");
  updateLayered(h, 100);
  settle();
  EXPECT_TRUE(pumpUntil([&] { return showsBlended(h, 100); })) << "the screen never showed the constant alpha";
}

TEST_F(LayeredDisplayTest, LayeredAttributesDecideWhetherAndHowThePaintedWindowShows) {
  openDisplay();
  Handler paint = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH b = CreateSolidBrush(RGB(0, 200, 100));
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return true;
  };
  // The translucent host's hidden helper: alpha 0, never on the screen.
  HWND invisible = track(layeredWindow(*this, &paint));
  ASSERT_TRUE(SetLayeredWindowAttributes(invisible, 0, 0, LWA_ALPHA));
  HWND half = track(CreateWindowExW(WS_EX_LAYERED, testClass(), L"half", WS_POPUP, 500, 200, kSize, kSize, nullptr,
                                    nullptr, nullptr, &paint));
  ASSERT_TRUE(SetLayeredWindowAttributes(half, 0, 128, LWA_ALPHA));
  ShowWindow(half, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(pumpUntil([&] { return viewable(half); }));
  settle();
  EXPECT_FALSE(viewable(invisible));
  xtest::Shot shot;
  ASSERT_TRUE(server_.grabWindow(xOf(half), &shot));
  EXPECT_TRUE(near(0x006432u, shot.at(10, 10))) << std::hex << shot.at(10, 10);
}

}  // namespace
}  // namespace display_test
