// Window DCs over backing stores: painting in WM_PAINT, the paint rectangle and clip, the
// class background, GetDC outside painting, child windows and a store that grows.
#include "paint_fixture.h"

namespace paint_test {
namespace {

using WindowDcTest = PaintTest;

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// Fills the whole client area with red in every WM_PAINT and records what BeginPaint gave.
struct RedPainter {
  std::vector<RECT> paintRects;
  std::vector<RECT> clipBoxes;
  PaintHandler handler() {
    return [this](HWND h, UINT m, WPARAM, LPARAM, LRESULT* result) {
      if (m != WM_PAINT) return false;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      EXPECT_NE(dc, nullptr);
      paintRects.push_back(ps.rcPaint);
      RECT clip{};
      GetClipBox(dc, &clip);
      clipBoxes.push_back(clip);
      RECT client;
      GetClientRect(h, &client);
      HBRUSH red = CreateSolidBrush(kRed);
      FillRect(dc, &client, red);
      DeleteObject(red);
      EndPaint(h, &ps);
      *result = 0;
      return true;
    };
  }
};

TEST_F(WindowDcTest, PaintingInWmPaintReachesTheBackingStore) {
  RedPainter painter;
  onMessage(painter.handler());
  HWND h = window(WS_POPUP | WS_VISIBLE, RECT{50, 60, 50 + 80, 60 + 40});
  UpdateWindow(h);
  const platform::WindowPixels p = pixels(h);
  ASSERT_EQ(p.width, 80);
  ASSERT_EQ(p.height, 40);
  EXPECT_TRUE(sameRect(boxOf(p, gdiPixel(kRed)), RECT{0, 0, 80, 40})) << text(boxOf(p, gdiPixel(kRed)));
  ASSERT_EQ(painter.paintRects.size(), 1u);
  EXPECT_TRUE(sameRect(painter.paintRects[0], RECT{0, 0, 80, 40}));
}

// Only the invalidated rectangle is painted: BeginPaint reports it and clips the DC to it,
// so a fill of the whole client area changes that rectangle alone.
TEST_F(WindowDcTest, ThePaintRectangleAndClipFollowTheInvalidatedRectangle) {
  RedPainter painter;
  onMessage(painter.handler());
  HWND h = window(WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 60});
  ValidateRect(h, nullptr);
  const RECT cases[] = {{10, 5, 30, 25}, {90, 50, 140, 90}};
  const RECT expected[] = {{10, 5, 30, 25}, {90, 50, 100, 60}};  // clipped to the client area
  for (size_t i = 0; i < 2; ++i) {
    platform::WindowPixels before;
    platform::CopyWindowSurface(h, &before);
    InvalidateRect(h, &cases[i], FALSE);
    UpdateWindow(h);
    ASSERT_EQ(painter.paintRects.size(), i + 1);
    EXPECT_TRUE(sameRect(painter.paintRects[i], expected[i])) << text(painter.paintRects[i]);
    EXPECT_TRUE(sameRect(painter.clipBoxes[i], expected[i])) << text(painter.clipBoxes[i]);
    const platform::WindowPixels p = pixels(h);
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const RECT& e = expected[i];
        const bool inside = x >= e.left && x < e.right && y >= e.top && y < e.bottom;
        const uint32_t old = before.pixels.empty() ? 0 : before.at(x, y);
        ASSERT_EQ(p.at(x, y), inside ? gdiPixel(kRed) : old) << x << "," << y << " case " << i;
      }
    }
  }
}

// WM_ERASEBKGND fills the update rectangle with the class brush; a system colour index
// brush stands for that colour.
TEST_F(WindowDcTest, TheClassBrushErasesTheUpdateRectangle) {
  HBRUSH blue = CreateSolidBrush(kBlue);
  struct Case {
    HBRUSH brush;
    uint32_t pixel;
  } cases[] = {{blue, gdiPixel(kBlue)},
               {reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)), gdiPixel(RGB(255, 255, 255))}};
  for (const Case& c : cases) {
    HWND h = window(WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}, c.brush);
    ValidateRect(h, nullptr);
    const RECT part{5, 10, 25, 20};
    InvalidateRect(h, &part, TRUE);
    UpdateWindow(h);  // DefWindowProcW validates and erases
    const platform::WindowPixels p = pixels(h);
    EXPECT_TRUE(sameRect(boxOf(p, c.pixel), part)) << text(boxOf(p, c.pixel));
  }
  DeleteObject(blue);
}

TEST_F(WindowDcTest, GetDcOutsidePaintingDrawsIntoTheSameStore) {
  HWND h = window(WS_POPUP | WS_VISIBLE, RECT{0, 0, 60, 30});
  HDC dc = GetDC(h);
  ASSERT_NE(dc, nullptr);
  HBRUSH blue = CreateSolidBrush(kBlue);
  const RECT part{40, 0, 60, 30};
  FillRect(dc, &part, blue);
  EXPECT_EQ(ReleaseDC(h, dc), 1);
  EXPECT_EQ(ReleaseDC(h, dc), 0);  // released already

  RedPainter painter;
  onMessage(painter.handler());
  InvalidateRect(h, nullptr, FALSE);
  ValidateRect(h, &part);
  UpdateWindow(h);
  const platform::WindowPixels p = pixels(h);
  EXPECT_TRUE(sameRect(boxOf(p, gdiPixel(kBlue)), part)) << text(boxOf(p, gdiPixel(kBlue)));
  EXPECT_TRUE(sameRect(boxOf(p, gdiPixel(kRed)), RECT{0, 0, 40, 30})) << text(boxOf(p, gdiPixel(kRed)));

  // The screen DC measures and draws nowhere.
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_GT(GetDeviceCaps(screen, HORZRES), 0);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  DeleteObject(blue);
}

// A child draws at its place in its top-level window's store, and only inside its own client
// area and its parent's.
TEST_F(WindowDcTest, AChildDrawsAtItsPlaceWithinItsParent) {
  HWND top = window(WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  HWND child = window(WS_CHILD | WS_VISIBLE, RECT{70, 20, 70 + 50, 20 + 30}, nullptr, top);
  HDC dc = GetDC(child);
  ASSERT_NE(dc, nullptr);
  HBRUSH blue = CreateSolidBrush(kBlue);
  const RECT everywhere{-100, -100, 500, 500};
  FillRect(dc, &everywhere, blue);
  ReleaseDC(child, dc);
  DeleteObject(blue);
  const platform::WindowPixels whole = pixels(top);
  EXPECT_TRUE(sameRect(boxOf(whole, gdiPixel(kBlue)), RECT{70, 20, 100, 50})) << text(boxOf(whole, gdiPixel(kBlue)));
  const platform::WindowPixels own = pixels(child);
  EXPECT_EQ(own.width, 30);  // the part inside the parent
  EXPECT_EQ(own.height, 30);
  EXPECT_EQ(own.at(0, 0), gdiPixel(kBlue));
}

// The store follows the client area; a DC already open keeps drawing into the new pixels.
TEST_F(WindowDcTest, AStoreThatGrowsKeepsItsPixelsAndItsOpenDcs) {
  HWND h = window(WS_POPUP | WS_VISIBLE, RECT{0, 0, 20, 20});
  HDC early = GetDC(h);
  HBRUSH red = CreateSolidBrush(kRed);
  HBRUSH blue = CreateSolidBrush(kBlue);
  const RECT corner{0, 0, 10, 10};
  FillRect(early, &corner, red);
  SetWindowPos(h, nullptr, 0, 0, 40, 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HDC late = GetDC(h);  // grows the store
  const RECT far{30, 30, 40, 40};
  FillRect(early, &far, blue);
  ReleaseDC(h, late);
  ReleaseDC(h, early);
  DeleteObject(red);
  DeleteObject(blue);
  const platform::WindowPixels p = pixels(h);
  ASSERT_EQ(p.width, 40);
  EXPECT_TRUE(sameRect(boxOf(p, gdiPixel(kRed)), corner));
  EXPECT_TRUE(sameRect(boxOf(p, gdiPixel(kBlue)), far));
}

TEST_F(WindowDcTest, ADestroyedWindowHasNoStore) {
  HWND h = window(WS_POPUP | WS_VISIBLE, RECT{0, 0, 20, 20});
  HDC dc = GetDC(h);
  ReleaseDC(h, dc);
  DestroyWindow(h);
  platform::WindowPixels p;
  EXPECT_FALSE(platform::CopyWindowSurface(h, &p));
  EXPECT_EQ(GetDC(h), nullptr);
}

}  // namespace
}  // namespace paint_test
