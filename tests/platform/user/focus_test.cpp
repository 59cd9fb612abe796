// Enabling, activation, focus and capture.
#include "test_window.h"

namespace {

// Drives window focus, activation, enabling and mouse capture through Win32 calls and checks both
// the resulting state and the messages sent on the way. The four tests share one pattern: create
// windows, clear MessageLog so that creation traffic does not count, make the calls, then compare
// the log with what is expected. Windows made with track are top-level ones; children are left to
// go with their parent.
class FocusTest : public UserTest {};

TEST_F(FocusTest, FocusMovesWithKillAndSetFocus) {
  HWND top = track(makeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  HWND a = makeWindow(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  HWND b = makeWindow(WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, top);
  EXPECT_EQ(top, GetFocus());
  MessageLog::instance().clear();
  EXPECT_EQ(top, SetFocus(a));
  EXPECT_EQ(a, SetFocus(b));
  auto entries = MessageLog::instance().entries();
  std::vector<std::pair<HWND, UINT>> seen;
  // Other messages may arrive between these two, so the comparison covers just the order of focus
  // changes across windows.
  for (const Logged& e : entries) {
    if (e.message == WM_SETFOCUS || e.message == WM_KILLFOCUS) seen.emplace_back(e.hwnd, e.message);
  }
  // The loser hears before the winner, so two SetFocus calls give two kill and set pairs.
  std::vector<std::pair<HWND, UINT>> expected{
      {top, WM_KILLFOCUS}, {a, WM_SETFOCUS}, {a, WM_KILLFOCUS}, {b, WM_SETFOCUS}};
  EXPECT_EQ(expected, seen);
  EXPECT_EQ(b, GetFocus());
  // Destroying the focused window leaves no focus behind.
  DestroyWindow(b);
  EXPECT_EQ(nullptr, GetFocus());
}

TEST_F(FocusTest, ActivationMovesBetweenTopLevelWindows) {
  HWND one = track(makeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  HWND two = track(makeWindow(WS_POPUP | WS_VISIBLE, 200, 0, 100, 100));
  // The window shown last is active, which makes two the one that must give way below.
  EXPECT_EQ(two, GetActiveWindow());
  MessageLog::instance().clear();
  EXPECT_EQ(two, SetActiveWindow(one));
  EXPECT_EQ(one, GetActiveWindow());
  EXPECT_EQ(one, GetForegroundWindow());
  bool twoDeactivated = false, oneActivated = false;
  for (const Logged& e : MessageLog::instance().entries()) {
    if (e.hwnd == two && e.message == WM_ACTIVATE && LOWORD(e.wParam) == WA_INACTIVE) twoDeactivated = true;
    // The low word of wParam holds the activation state, and lParam names the window on the other
    // side of the change, here the one losing activation.
    if (e.hwnd == one && e.message == WM_ACTIVATE && LOWORD(e.wParam) == WA_ACTIVE &&
        reinterpret_cast<HWND>(e.lParam) == two)
      oneActivated = true;
  }
  EXPECT_TRUE(twoDeactivated);
  EXPECT_TRUE(oneActivated);
  EXPECT_EQ(one, GetFocus());
}

TEST_F(FocusTest, EnableWindowReportsThePreviousState) {
  HWND top = track(makeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  HWND child = makeWindow(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  SetFocus(child);
  MessageLog::instance().clear();
  // The return value tells whether the window was disabled before the call, so FALSE here means
  // success on an enabled window.
  EXPECT_FALSE(EnableWindow(child, FALSE));  // it was enabled
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_EQ(nullptr, GetFocus());            // a disabled window loses the focus
  EXPECT_TRUE(EnableWindow(child, FALSE));   // already disabled: no change
  // The second disabling call must add nothing, so a single WM_ENABLE is expected, after the
  // cancel and the loss of focus.
  EXPECT_EQ((std::vector<UINT>{WM_CANCELMODE, WM_KILLFOCUS, WM_ENABLE}),
            MessageLog::instance().sequence({WM_CANCELMODE, WM_KILLFOCUS, WM_ENABLE}, child));
  EXPECT_TRUE(EnableWindow(child, TRUE));
  EXPECT_TRUE(IsWindowEnabled(child));
}

TEST_F(FocusTest, CaptureChangesAreAnnounced) {
  HWND a = track(makeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  HWND b = track(makeWindow(WS_POPUP | WS_VISIBLE, 200, 0, 100, 100));
  EXPECT_EQ(nullptr, SetCapture(a));
  EXPECT_EQ(a, GetCapture());
  MessageLog::instance().clear();
  EXPECT_EQ(a, SetCapture(b));
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(nullptr, GetCapture());
  auto entries = MessageLog::instance().entries();
  std::vector<std::pair<HWND, LPARAM>> changes;
  for (const Logged& e : entries) {
    if (e.message == WM_CAPTURECHANGED) changes.emplace_back(e.hwnd, e.lParam);
  }
  // lParam names the window that gains the capture: b when it takes over from a, and 0 when
  // ReleaseCapture leaves no owner.
  std::vector<std::pair<HWND, LPARAM>> expected{{a, reinterpret_cast<LPARAM>(b)}, {b, 0}};
  EXPECT_EQ(expected, changes);
}

}  // namespace
