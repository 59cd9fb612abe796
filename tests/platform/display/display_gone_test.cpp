// The X server going away, and X errors, end nothing but the message loop.
#include <thread>

#include "display_fixture.h"

namespace display_test {
namespace {

TEST_F(DisplayTest, WhenTheServerEndsTheMessageLoopEndsWithWmQuit) {
  openDisplay();
  Handler none;
  HWND h = shownWindow(L"gone", WS_OVERLAPPEDWINDOW, RECT{100, 100, 300, 200}, &none);
  server_.killServer();
  // The program's own loop: it must end, not hang or crash.
  MSG msg;
  BOOL got;
  auto start = GetTickCount64();
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ASSERT_LT(GetTickCount64() - start, 60000u) << "the loop did not end";
  }
  EXPECT_EQ(0, got);
  EXPECT_EQ(static_cast<UINT>(WM_QUIT), msg.message);
  EXPECT_FALSE(platform::display::DisplayIsOpen());
  EXPECT_FALSE(platform::display::FlushDisplay(1000));
  // The windows live on headless and can still be used and destroyed.
  EXPECT_TRUE(SetWindowPos(h, nullptr, 10, 10, 200, 100, SWP_NOZORDER));
  InvalidateRect(h, nullptr, TRUE);
  pumpPending();
  EXPECT_TRUE(DestroyWindow(h));
}

TEST_F(DisplayTest, XErrorsAreLoggedAndTheDisplayGoesOn) {
  openDisplay();
  Handler none;
  HWND h = shownWindow(L"errors", WS_OVERLAPPEDWINDOW, RECT{100, 100, 300, 200}, &none);
  // Someone else destroys our X window: every later request on it fails on the server.
  XDestroyWindow(server_.dpy(), xOf(h));
  XSync(server_.dpy(), False);
  SetWindowTextW(h, L"still here");
  SetWindowPos(h, nullptr, 50, 60, 250, 150, SWP_NOZORDER);
  InvalidateRect(h, nullptr, TRUE);
  settle();
  EXPECT_TRUE(platform::display::DisplayIsOpen());
  // New windows still appear.
  HWND next = shownWindow(L"next", WS_OVERLAPPEDWINDOW, RECT{300, 300, 400, 400}, &none);
  EXPECT_TRUE(viewable(next));
}

}  // namespace
}  // namespace display_test
