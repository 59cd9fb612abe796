// Top-level windows on the X server: mapping, title, icon and place.
#include <cstdlib>
#include <thread>

#include "display_fixture.h"

namespace display_test {
namespace {

// The tests make their changes through the Win32 calls and check the outcome over the separate X
// connection in server_, or through XWindowOf, which is expected to give 0 for a window with no X
// window. A settle() stands between a change and a check that depends on its having reached the
// server. The last test does without the fixture, because it needs an environment with no DISPLAY
// at all.
TEST_F(DisplayTest, ATopLevelWindowIsMappedWithItsTitleAtItsPlace) {
  openDisplay();
  Handler none;
  // The title mixes ASCII with characters of two UTF-8 bytes (the Cyrillic word) and of three (the
  // dash and the last character), so a conversion that only copes with one width fails.
  const std::wstring title = L"Brimsel — Вход 中";
  HWND h = shownWindow(title.c_str(), WS_OVERLAPPEDWINDOW, RECT{140, 120, 460, 360}, &none);
  ASSERT_TRUE(viewable(h));
  EXPECT_EQ(utf8(title), server_.textProperty(xOf(h), "_NET_WM_NAME"));

  // The X window is the client area, where the window area has it.
  Window child;
  int x = 0, y = 0;
  // This turns the X window's own origin into root coordinates, so the result holds whether or not
  // a window manager has put a frame around the window. ClientToScreen has to name the same point.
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
  // A negative height makes the rows run top to bottom, so the first 16 values of px are the top
  // row.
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
  // Width and height come first, then 16 * 16 = 256 pixels.
  ASSERT_EQ(2u + 256u, net.size());
  EXPECT_EQ(16, net[0]);
  EXPECT_EQ(16, net[1]);
  // Xlib hands out each 32-bit item in a long, which may be wider, so the cast compares the low 32
  // bits alone.
  EXPECT_EQ(0xFF00FF00u, static_cast<uint32_t>(net[2]));
  // Row 5, column 3 is pixel 83, well past the 16 green ones.
  EXPECT_EQ(0x80FF0000u, static_cast<uint32_t>(net[2 + 16 * 5 + 3]));
  DestroyIcon(icon);
  DeleteObject(color);
  DeleteObject(mask);
}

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
  // The thread returns without calling DestroyWindow, so the checks below see what the end of the
  // thread itself cleans up.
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
