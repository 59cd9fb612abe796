// The iconic state both ways under a window manager (openbox): a window it iconifies is
// minimised for the program (IsIconic, GetWindowPlacement, WM_SIZE SIZE_MINIMIZED) and restored
// when it comes back; a window the program minimises is iconified, not moved off the screen.
// Whatever the order of the program's requests and the window manager's reports, both end up
// holding the same state, and a report that never comes is awaited only so long.
#include "display_fixture.h"

#include <platform/user_hooks.h>

#include <signal.h>

namespace display_test {
namespace {

constexpr long kIconicState = 3;

// The window manager stopped for a while, as a busy one is: what is asked of it meanwhile waits
// in its queue, and it reports nothing.
class PausedWindowManager {
 public:
  explicit PausedWindowManager(pid_t pid) : pid_(pid) { stopped_ = pid_ > 0 && kill(pid_, SIGSTOP) == 0; }
  ~PausedWindowManager() { resume(); }
  bool stopped() const { return stopped_; }
  void resume() {
    if (stopped_) kill(pid_, SIGCONT);
    stopped_ = false;
  }

 private:
  pid_t pid_;
  bool stopped_ = false;
};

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

  // The program minimises the shown window and restores it at once, while the window manager
  // is too busy (stopped) to carry out either before both are asked.
  void minimiseAndRestoreAtOnce(HWND h) {
    ASSERT_TRUE(pumpUntil([&] { return viewable(h); }));
    settle();
    PausedWindowManager paused(server_.windowManagerPid());
    ASSERT_TRUE(paused.stopped());
    ShowWindow(h, SW_MINIMIZE);
    ShowWindow(h, SW_RESTORE);
    settle();
    paused.resume();
    // What the window manager reports of both, and what the program asks on those reports,
    // is through.
    ASSERT_TRUE(server_.windowManagerCaughtUp());
    settle();
    ASSERT_TRUE(server_.windowManagerCaughtUp());
    settle();
  }

  // The window manager and the program come to agree: the window shown and not iconic for
  // both, or iconified and minimised for both.
  ::testing::AssertionResult agreed(HWND h, bool iconic) {
    if (pumpUntil(
            [&] { return iconicOnServer(h) == iconic && viewable(h) == !iconic && (IsIconic(h) != FALSE) == iconic; },
            10000)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the window manager holds the window "
                                         << (iconicOnServer(h) ? "iconified" : "shown") << ", the program believes it "
                                         << (IsIconic(h) ? "minimised" : "restored");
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

// A minimise and a restore at once, queued at the window manager together: the restore's map
// changes nothing while the window is still shown, so it must wait for the iconify's report.
TEST_F(IconicTest, AMinimiseAndARestoreAtOnceEndRestoredForBoth) {
  HWND h = shownWindow(L"at once", WS_OVERLAPPEDWINDOW, RECT{150, 160, 450, 360}, nullptr);
  minimiseAndRestoreAtOnce(h);
  EXPECT_TRUE(agreed(h, false));
  settle();
  server_.nudgeWindowManager();
  settle();
  EXPECT_TRUE(agreed(h, false));
}

// After that, minimised by the program again and given back by the user as from the taskbar:
// IsIconic follows, and so do the window manager's placements after it.
TEST_F(IconicTest, AfterThatTheProgramsMinimiseAndTheUsersRestoreAreFollowed) {
  HWND h = shownWindow(L"from the taskbar", WS_OVERLAPPEDWINDOW, RECT{150, 160, 450, 360}, nullptr);
  minimiseAndRestoreAtOnce(h);
  for (int round = 0; round < 2; ++round) {
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(agreed(h, true));
    ASSERT_TRUE(server_.xdotool({"windowactivate", "--sync", std::to_string(xOf(h))}));
    EXPECT_TRUE(agreed(h, false));
  }
  settle();
  ASSERT_TRUE(server_.xdotool({"windowmove", "--sync", std::to_string(xOf(h)), "300", "260"}));
  POINT corner{}, shown{};
  EXPECT_TRUE(pumpUntil(
      [&] {
        corner = POINT{0, 0};
        ClientToScreen(h, &corner);
        shown = onScreen(h);
        return corner.x == shown.x && corner.y == shown.y && (shown.x != 150 || shown.y != 160);
      },
      10000))
      << "the window manager's move was not taken on: the screen has it at " << shown.x << "," << shown.y
      << ", the program at " << corner.x << "," << corner.y;
}

// The window manager iconifies the window; before the program's thread takes that on, the
// program places the window in its old state. That is the program catching up, not a request
// to give the window back.
TEST_F(IconicTest, APlacementBeforeTheIconifyIsTakenOnDoesNotUndoIt) {
  HWND h = shownWindow(L"catching up", WS_OVERLAPPEDWINDOW, RECT{150, 160, 450, 360}, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return viewable(h); }));
  settle();
  ASSERT_TRUE(server_.xdotool({"windowminimize", "--sync", std::to_string(xOf(h))}));
  // Once the server holds the new state, the display has read its report when its next flush is
  // through; nothing is pumped meanwhile.
  for (int i = 0; i < 500 && !iconicOnServer(h); ++i) Sleep(20);
  ASSERT_TRUE(iconicOnServer(h));
  ASSERT_TRUE(platform::display::FlushDisplay(30000));
  SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(platform::display::FlushDisplay(30000));
  EXPECT_TRUE(agreed(h, true));
  settle();
  server_.nudgeWindowManager();
  settle();
  EXPECT_TRUE(agreed(h, true));
}

// A window manager that never reports (stopped here): the program's minimise is not believed
// beyond the bound, and once the window manager carries it out after all, it is believed again.
TEST_F(IconicTest, AReportThatNeverComesIsWaitedForOnlySoLong) {
  HWND h = shownWindow(L"unanswered", WS_OVERLAPPEDWINDOW, RECT{150, 160, 450, 360}, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return viewable(h); }));
  settle();
  platform::user::useVirtualClock(50000);
  PausedWindowManager paused(server_.windowManagerPid());
  ASSERT_TRUE(paused.stopped());
  ShowWindow(h, SW_MINIMIZE);
  settle();
  platform::user::advanceVirtualClock(1000);
  settle();
  EXPECT_TRUE(IsIconic(h)) << "dropped long before its bound";
  platform::user::advanceVirtualClock(10000);
  settle();
  EXPECT_TRUE(pumpUntil([&] { return !IsIconic(h); }, 10000))
      << "the program still believes the window minimised, while the window manager shows it";
  EXPECT_TRUE(viewable(h));

  // Carried out after all, the minimise is believed again.
  paused.resume();
  EXPECT_TRUE(agreed(h, true));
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
