// Top-level windows on the X server: mapping, title, icon, place, and presenting their pixels.
#include <cstdlib>
#include <thread>

#include "display_fixture.h"

namespace display_test {
namespace {

// Stripes of colour and a line of text: pixels that would show any shift, swap or loss.
bool paintPattern(HWND h, UINT m, COLORREF ground) {
  if (m != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  for (int x = 0; x < client.right; x += 8) {
    RECT stripe{x, 0, x + 8, client.bottom};
    HBRUSH b = CreateSolidBrush(x % 16 ? ground : RGB(x & 0xFF, 255 - (x & 0xFF), 90));
    FillRect(dc, &stripe, b);
    DeleteObject(b);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(250, 250, 250));
  RECT text{10, 10, client.right, client.bottom};
  DrawTextW(dc, L"Brimsel — ÉŽ ж 中", -1, &text, DT_LEFT | DT_TOP);
  EndPaint(h, &ps);
  return true;
}

TEST_F(DisplayTest, ATopLevelWindowIsMappedWithItsTitleAtItsPlace) {
  openDisplay();
  Handler none;
  const std::wstring title = L"Brimsel — Вход 中";
  HWND h = shownWindow(title.c_str(), WS_OVERLAPPEDWINDOW, RECT{140, 120, 460, 360}, &none);
  ASSERT_TRUE(viewable(h));
  EXPECT_EQ(utf8(title), server_.textProperty(xOf(h), "_NET_WM_NAME"));

  // The X window is the client area, where the window area has it.
  Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(server_.dpy(), xOf(h), DefaultRootWindow(server_.dpy()), 0, 0, &x, &y, &child);
  POINT corner{0, 0};
  ClientToScreen(h, &corner);
  EXPECT_EQ(corner.x, x);
  EXPECT_EQ(corner.y, y);

  SetWindowTextW(h, L"Connected ✓");
  settle();
  EXPECT_EQ(utf8(L"Connected ✓"), server_.textProperty(xOf(h), "_NET_WM_NAME"));

  // Children draw into their top-level window: they have no X window of their own.
  HWND c = CreateWindowExW(0, testClass(), L"child", WS_CHILD | WS_VISIBLE, 5, 5, 50, 50, h, nullptr, nullptr, &none);
  settle();
  EXPECT_EQ(0u, platform::display::XWindowOf(c));

  ShowWindow(h, SW_HIDE);
  settle();
  EXPECT_FALSE(server_.isViewable(xOf(h)));
  DestroyWindow(h);
  settle();
  EXPECT_EQ(0u, platform::display::XWindowOf(h));
}

TEST_F(DisplayTest, TheWindowIconBecomesTheNetWmIcon) {
  openDisplay();
  Handler none;
  HWND h = shownWindow(L"icon", WS_OVERLAPPEDWINDOW, RECT{100, 100, 300, 200}, &none);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, color);
  auto* px = static_cast<uint32_t*>(bits);
  for (int i = 0; i < 256; ++i) px[i] = i < 16 ? 0xFF00FF00u : 0x80FF0000u;  // a green top row, then red at half alpha
  HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
  ICONINFO ii{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(nullptr, icon);
  SendMessageW(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  settle();
  std::vector<long> net = server_.longProperty(xOf(h), "_NET_WM_ICON");
  ASSERT_EQ(2u + 256u, net.size());
  EXPECT_EQ(16, net[0]);
  EXPECT_EQ(16, net[1]);
  EXPECT_EQ(0xFF00FF00u, static_cast<uint32_t>(net[2]));
  EXPECT_EQ(0x80FF0000u, static_cast<uint32_t>(net[2 + 16 * 5 + 3]));
  DestroyIcon(icon);
  DeleteObject(color);
  DeleteObject(mask);
}

struct PresentCase {
  const char* name;
  bool sharedMemory;
};

class PresentTest : public DisplayTest, public ::testing::WithParamInterface<PresentCase> {};

TEST_P(PresentTest, TheScreenShowsTheBackingStorePixelForPixel) {
  platform::display::DisplayOptions options;
  options.sharedMemory = GetParam().sharedMemory;
  openDisplay(options);
  COLORREF ground = RGB(30, 60, 200);
  Handler paint = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) { return paintPattern(h, m, ground); };
  HWND h = shownWindow(L"pixels", WS_POPUP, RECT{200, 150, 570, 750}, &paint);
  EXPECT_EQ(0, differingPixels(h));
  keepShot(h, "painted");

  // A repaint of one part shows on the screen as well.
  ground = RGB(220, 120, 10);
  RECT part{50, 300, 250, 420};
  InvalidateRect(h, &part, FALSE);
  settle();
  EXPECT_EQ(0, differingPixels(h));
  xtest::Shot shot;
  ASSERT_TRUE(server_.grabWindow(xOf(h), &shot));
  EXPECT_EQ(0xDC780Au, shot.at(part.left + 8, part.top + 1));
  EXPECT_EQ(0x1E3CC8u, shot.at(part.left + 8, part.top - 2)) << "outside the repainted part";

  // Covered and uncovered again (an exposure), the window comes back from its store.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0;
  Window cover = XCreateWindow(server_.dpy(), DefaultRootWindow(server_.dpy()), 150, 100, 300, 300, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(server_.dpy(), cover);
  XSync(server_.dpy(), False);
  XDestroyWindow(server_.dpy(), cover);
  XSync(server_.dpy(), False);
  settle();
  EXPECT_EQ(0, differingPixels(h));
  keepShot(h, "exposed");
}

INSTANTIATE_TEST_SUITE_P(Upload, PresentTest,
                         ::testing::Values(PresentCase{"SharedMemory", true}, PresentCase{"PlainImage", false}),
                         [](const ::testing::TestParamInfo<PresentCase>& i) { return std::string(i.param.name); });

TEST_F(DisplayTest, TheMonitorIsTheXScreen) {
  openDisplay();
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi));
  EXPECT_EQ(0, mi.rcMonitor.left);
  EXPECT_EQ(0, mi.rcMonitor.top);
  EXPECT_EQ(DisplayWidth(server_.dpy(), 0), mi.rcMonitor.right);
  EXPECT_EQ(DisplayHeight(server_.dpy(), 0), mi.rcMonitor.bottom);
  EXPECT_EQ(mi.rcMonitor.right, GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(DisplayTest, TheWindowsOfAThreadThatEndsLeaveTheScreen) {
  openDisplay();
  HWND h = nullptr;
  Window x = 0;
  std::thread owner([&] {
    Handler none;
    h = shownWindow(L"short-lived", WS_OVERLAPPEDWINDOW, RECT{100, 100, 300, 200}, &none);
    x = xOf(h);
  });
  owner.join();
  ASSERT_NE(0u, x);
  settle();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(0u, platform::display::XWindowOf(h));
  XWindowAttributes a;
  EXPECT_FALSE(XGetWindowAttributes(server_.dpy(), x, &a)) << "the X window is still there";
}

TEST(DisplayChoice, WithoutDisplayTheWindowsStayHeadless) {
  unsetenv("DISPLAY");
  HWND h = CreateWindowExW(0, testClass(), L"headless", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, h);
  EXPECT_FALSE(platform::display::DisplayIsOpen());
  EXPECT_EQ(0u, platform::display::XWindowOf(h));
  DestroyWindow(h);
}

}  // namespace
}  // namespace display_test
