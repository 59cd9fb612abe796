// The iconic state both ways under a window manager (openbox): a window it iconifies is
// minimised for the program (IsIconic, GetWindowPlacement, WM_SIZE SIZE_MINIMIZED) and restored
// when it comes back; a window the program minimises is iconified, not moved off the screen.
#include "display_fixture.h"

namespace display_test {
namespace {

constexpr long kIconicState = 3;

class IconicTest : public ManagedDisplayTest {
 protected:
  // The WM_SIZE types the window received since the log was last cleared.
  static std::vector<WPARAM> sizeTypes(HWND h) {
    std::vector<WPARAM> types;
    for (const Logged& e : MessageLog::instance().entries()) {
      if (e.hwnd == h && e.message == WM_SIZE) types.push_back(e.wParam);
    }
    return types;
  }

  // Where the X window's corner is on the screen.
  POINT onScreen(HWND h) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(server_.dpy(), xOf(h), DefaultRootWindow(server_.dpy()), 0, 0, &x, &y, &child);
    return POINT{x, y};
  }

  bool iconicOnServer(HWND h) {
    const std::vector<long> state = server_.longProperty(xOf(h), "WM_STATE");
    return !state.empty() && state[0] == kIconicState;
  }
};

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(IconicTest, AWindowTheWindowManagerIconifiesIsMinimisedAndRestoredWithItsMessages) {
  HWND h = shownWindow(L"iconic", WS_OVERLAPPEDWINDOW, RECT{120, 140, 420, 340}, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return viewable(h); }));
  RECT before{};
  GetWindowRect(h, &before);
  MessageLog::instance().clear();

  ASSERT_TRUE(server_.xdotool({"windowminimize", std::to_string(xOf(h))}));
  ASSERT_TRUE(pumpUntil([&] { return IsIconic(h) != FALSE; })) << "the window manager's iconify never arrived";
  std::vector<WPARAM> types = sizeTypes(h);
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(static_cast<WPARAM>(SIZE_MINIMIZED), types.back());
  EXPECT_TRUE(IsWindowVisible(h)) << "minimised, not hidden";
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ASSERT_TRUE(GetWindowPlacement(h, &placement));
  EXPECT_EQ(static_cast<UINT>(SW_SHOWMINIMIZED), placement.showCmd);
  EXPECT_TRUE(sameRect(before, placement.rcNormalPosition));

  // Given back (as a click on its taskbar entry does): restored, at its place.
  MessageLog::instance().clear();
  ASSERT_TRUE(server_.xdotool({"windowactivate", "--sync", std::to_string(xOf(h))}));
  ASSERT_TRUE(pumpUntil([&] { return !IsIconic(h); })) << "the restore never arrived";
  types = sizeTypes(h);
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(static_cast<WPARAM>(SIZE_RESTORED), types.back());
  ASSERT_TRUE(pumpUntil([&] { return viewable(h); }));
  RECT after{};
  GetWindowRect(h, &after);
  EXPECT_TRUE(sameRect(before, after));
  ASSERT_TRUE(GetWindowPlacement(h, &placement));
  EXPECT_EQ(static_cast<UINT>(SW_SHOWNORMAL), placement.showCmd);
}

// The program's own minimise (a minimise button, the tray) reaches the window manager, and its
// restore gives the window back where it was.
TEST_F(IconicTest, AWindowTheProgramMinimisesIsIconifiedInPlace) {
  HWND h = shownWindow(L"minimised", WS_OVERLAPPEDWINDOW, RECT{150, 160, 450, 360}, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return viewable(h); }));
  settle();
  const POINT before = onScreen(h);
  ShowWindow(h, SW_MINIMIZE);
  ASSERT_TRUE(pumpUntil([&] { return iconicOnServer(h) && !viewable(h); }))
      << "the window manager was not asked to iconify the window";
  settle();
  EXPECT_TRUE(IsIconic(h));
  ShowWindow(h, SW_RESTORE);
  ASSERT_TRUE(pumpUntil([&] { return viewable(h) && !iconicOnServer(h); }));
  settle();
  EXPECT_FALSE(IsIconic(h));
  // The window manager may animate the way back.
  POINT after{};
  EXPECT_TRUE(pumpUntil([&] {
    after = onScreen(h);
    return after.x == before.x && after.y == before.y;
  })) << "given back at " << after.x << "," << after.y << ", not at " << before.x << "," << before.y;
}

// Hidden by the program (to the tray) is not iconic, whatever the window manager records.
TEST_F(IconicTest, AWindowTheProgramHidesStaysHiddenAndNotIconic) {
  HWND h = shownWindow(L"hidden", WS_OVERLAPPEDWINDOW, RECT{150, 160, 450, 360}, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return viewable(h); }));
  ShowWindow(h, SW_HIDE);
  ASSERT_TRUE(pumpUntil([&] { return !viewable(h); }));
  settle();
  server_.nudgeWindowManager();
  settle();
  EXPECT_FALSE(IsIconic(h));
  EXPECT_FALSE(IsWindowVisible(h));
}

}  // namespace
}  // namespace display_test
