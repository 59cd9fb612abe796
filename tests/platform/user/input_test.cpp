// Injected mouse and keyboard input: routing, conversion, key state and tracking.
#include <windowsx.h>

#include "test_window.h"

namespace {

using platform::user::injectChar;
using platform::user::injectKey;
using platform::user::injectMouseButton;
using platform::user::injectMouseMove;

// Feeds synthetic mouse and keyboard input in and checks where it arrives and in what form. Input
// goes in through the inject functions, pumpPending lets the thread retrieve and dispatch it, and
// the results are read from MessageLog or from the key and cursor state. Input must therefore be
// pumped before a test looks at its messages. Mouse positions are injected in screen coordinates
// and arrive in client coordinates.
class InputTest : public UserTest {};

TEST_F(InputTest, MouseGoesToTheWindowUnderThePointOrToTheCapture) {
  HWND top = track(makeWindow(WS_POPUP | WS_VISIBLE, 100, 100, 200, 200));
  HWND child = makeWindow(WS_CHILD | WS_VISIBLE, 50, 50, 20, 20, top);
  // Messages left over from creation are drained before the log is cleared, so they cannot mix
  // with the input under test.
  pumpPending();
  MessageLog::instance().clear();
  injectMouseMove(155, 160);
  injectMouseButton(VK_LBUTTON, true, 155, 160);
  pumpPending();
  // This is a copy held for the rest of the test, and down points into it.
  auto entries = MessageLog::instance().entries();
  const Logged* down = nullptr;
  for (const Logged& e : entries) {
    if (e.message == WM_LBUTTONDOWN) down = &e;
  }
  ASSERT_NE(nullptr, down);
  EXPECT_EQ(child, down->hwnd);
  // The child's screen origin is 100 + 50 = 150 on both axes, so the point (155, 160) is (5, 10)
  // in its client area.
  EXPECT_EQ(5, GET_X_LPARAM(down->lParam));
  EXPECT_EQ(10, GET_Y_LPARAM(down->lParam));
  EXPECT_TRUE(down->wParam & MK_LBUTTON);
  // The move and the click each go through their own hit test and cursor request before the mouse
  // message itself.
  EXPECT_EQ((std::vector<UINT>{WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE, WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN}),
            MessageLog::instance().sequence({WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONDOWN}, child));

  SetCapture(top);
  MessageLog::instance().clear();
  injectMouseMove(10, 10);  // far outside, still to the capture
  injectMouseButton(VK_LBUTTON, false, 10, 10);
  pumpPending();
  // With capture there is no hit test: WM_NCHITTEST is in the filter but must not turn up.
  EXPECT_EQ((std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONUP}),
            MessageLog::instance().sequence({WM_MOUSEMOVE, WM_LBUTTONUP, WM_NCHITTEST}, top));
  for (const Logged& e : MessageLog::instance().entries()) {
    if (e.message == WM_LBUTTONUP) {
      // The captured window starts at 100, so a pointer at 10 gives 10 - 100 = -90. Positions
      // outside the window need the signed GET_X_LPARAM.
      EXPECT_EQ(-90, GET_X_LPARAM(e.lParam));
    }
  }
  ReleaseCapture();
}

TEST_F(InputTest, SecondClickOnADoubleClickClassIsADoubleClick) {
  HWND h = track(makeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  pumpPending();
  MessageLog::instance().clear();
  for (int i = 0; i < 3; ++i) {
    injectMouseButton(VK_LBUTTON, true, 10, 10);
    injectMouseButton(VK_LBUTTON, false, 10, 10);
    // Three clicks lie 100 ms apart on the virtual clock. The second pairs with the first as a
    // double click, and the third starts afresh instead of pairing with the second.
    platform::user::advanceVirtualClock(100);
  }
  pumpPending();
  EXPECT_EQ((std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}),
            MessageLog::instance().sequence({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}, h));
}

TEST_F(InputTest, KeysGoToTheFocusAndTranslateIntoCharacters) {
  HWND top = track(makeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  HWND edit = makeWindow(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  SetFocus(edit);
  MessageLog::instance().clear();
  injectKey(VK_SHIFT, true);
  injectKey('A', true);
  injectKey('A', false);
  injectKey(VK_SHIFT, false);
  injectKey('1', true);
  // This character has no key press behind it, yet must arrive at the focus as WM_CHAR after the
  // others.
  injectChar(L'\u00E9');
  pumpPending();
  std::vector<WPARAM> chars;
  for (const Logged& e : MessageLog::instance().entries()) {
    if (e.message == WM_CHAR && e.hwnd == edit) chars.push_back(e.wParam);
  }
  // Shift is down for the A and up again before the 1, so the characters are a capital A and a
  // plain digit.
  EXPECT_EQ((std::vector<WPARAM>{L'A', L'1', L'\u00E9'}), chars);
  EXPECT_TRUE(GetKeyState('1') < 0);  // down, as of the last message retrieved
  // The high bit means down, which makes the returned SHORT negative.
  EXPECT_FALSE(GetKeyState(VK_SHIFT) < 0);
  EXPECT_TRUE(GetAsyncKeyState('1') < 0);
  injectKey('1', false);
  pumpPending();
  EXPECT_FALSE(GetKeyState('1') < 0);

  // Alt+F4 goes to the window as a system key and closes it through the default handling.
  MessageLog::instance().clear();
  injectKey(VK_MENU, true);
  injectKey(VK_F4, true);
  pumpPending();
  // The keys went to the focused child, but it is the top-level window that closes.
  EXPECT_FALSE(IsWindow(top));
  injectKey(VK_F4, false);
  injectKey(VK_MENU, false);
}

TEST_F(InputTest, TrackedWindowHearsWhenThePointerLeaves) {
  HWND a = track(makeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  HWND b = track(makeWindow(WS_POPUP | WS_VISIBLE, 200, 0, 100, 100));
  // The pointer must already be inside a before tracking for its departure starts.
  injectMouseMove(50, 50);
  pumpPending();
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, a, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  MessageLog::instance().clear();
  // The first move stays within a and the second crosses into b, which ends the tracking. The
  // third moves within b, so a hears exactly once, and b, which never asked, hears nothing.
  injectMouseMove(60, 50);
  injectMouseMove(250, 50);
  injectMouseMove(260, 50);
  pumpPending();
  EXPECT_EQ(1u, MessageLog::instance().sequence({WM_MOUSELEAVE}, a).size());
  EXPECT_TRUE(MessageLog::instance().sequence({WM_MOUSELEAVE}, b).empty());
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(260, p.x);
  EXPECT_EQ(b, WindowFromPoint(p));
}

TEST_F(InputTest, InputOverADisabledWindowGoesNowhere) {
  HWND h = track(makeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  EnableWindow(h, FALSE);
  pumpPending();
  MessageLog::instance().clear();
  injectMouseButton(VK_LBUTTON, true, 10, 10);
  injectMouseButton(VK_LBUTTON, false, 10, 10);
  pumpPending();
  // No window is named in the filter, so this covers every logged window and not just the disabled
  // one.
  EXPECT_TRUE(MessageLog::instance().sequence({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
}

}  // namespace
