// X input reaching windows as the window area's messages: clicks, double clicks, the wheel,
// leaving, typed text (through the input method) and Alt+F4.
#include "display_fixture.h"

namespace display_test {
namespace {

// The matches are copied in the order they were logged, so a result stays usable after the log is
// cleared.
std::vector<Logged> messagesOf(HWND h, UINT message) {
  std::vector<Logged> out;
  for (const Logged& e : MessageLog::instance().entries()) {
    if (e.hwnd == h && e.message == message) out.push_back(e);
  }
  return out;
}

// Joins the WM_CHAR units in order of arrival. Keys that produce no character leave no trace here,
// which the editing key checks rely on.
std::wstring typed(HWND h) {
  std::wstring text;
  for (const Logged& e : messagesOf(h, WM_CHAR)) text.push_back(static_cast<wchar_t>(e.wParam));
  return text;
}

std::string id(Window w) { return std::to_string(w); }

TEST_F(DisplayTest, ClicksReachTheWindowAtTheirClientPoint) {
  openDisplay();
  Handler none;
  HWND h = shownWindow(L"clicks", WS_OVERLAPPEDWINDOW, RECT{100, 100, 400, 300}, &none);
  // xdotool takes the point relative to the X window, and the same numbers are expected as client
  // coordinates, so the X window's corner must be the client area's corner.
  ASSERT_TRUE(server_.xdotool({"mousemove", "--window", id(xOf(h)), "30", "40", "click", "1"}));
  // Waiting for the button's release ensures that the press before it is already in the log when
  // it is counted.
  ASSERT_TRUE(pumpUntil([&] { return !messagesOf(h, WM_LBUTTONUP).empty(); }));
  auto down = messagesOf(h, WM_LBUTTONDOWN);
  ASSERT_EQ(1u, down.size());
  EXPECT_EQ(MAKELPARAM(30, 40), down[0].lParam);
  EXPECT_EQ(MAKELPARAM(30, 40), messagesOf(h, WM_LBUTTONUP)[0].lParam);

  // A second press soon after at the same place is a double click (the class asks for them).
  ASSERT_TRUE(server_.xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
  ASSERT_TRUE(pumpUntil([&] { return !messagesOf(h, WM_LBUTTONDBLCLK).empty(); }));

  // X reports the wheel as buttons: button 5 is one notch down, which must arrive as a delta of
  // -120. Button 3 is the right button.
  ASSERT_TRUE(server_.xdotool({"mousemove", "--window", id(xOf(h)), "200", "150", "click", "3", "click", "5"}));
  ASSERT_TRUE(pumpUntil([&] { return !messagesOf(h, WM_MOUSEWHEEL).empty(); }));
  auto right = messagesOf(h, WM_RBUTTONDOWN);
  ASSERT_EQ(1u, right.size());
  EXPECT_EQ(MAKELPARAM(200, 150), right[0].lParam);
  auto wheel = messagesOf(h, WM_MOUSEWHEEL)[0];
  // HIWORD is unsigned, so the cast is needed to read 0xFF88 as -120.
  EXPECT_EQ(-120, static_cast<SHORT>(HIWORD(wheel.wParam)));
  POINT at{200, 150};
  ClientToScreen(h, &at);
  EXPECT_EQ(MAKELPARAM(at.x, at.y), wheel.lParam) << "the wheel carries screen coordinates";
}

TEST_F(DisplayTest, LeavingTheWindowEndsMouseTracking) {
  openDisplay();
  // TrackMouseEvent reports one leave per request, so the handler asks again at each move.
  Handler track = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m == WM_MOUSEMOVE) {
      TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, h, 0};
      TrackMouseEvent(&t);
    }
    return false;
  };
  HWND h = shownWindow(L"leave", WS_POPUP, RECT{100, 100, 300, 300}, &track);
  ASSERT_TRUE(server_.xdotool({"mousemove", "--window", id(xOf(h)), "50", "50"}));
  ASSERT_TRUE(pumpUntil([&] { return !messagesOf(h, WM_MOUSEMOVE).empty(); }));
  // No leave may be logged while the pointer is inside; otherwise the wait below would pass
  // without the pointer going out.
  EXPECT_TRUE(messagesOf(h, WM_MOUSELEAVE).empty());
  ASSERT_TRUE(server_.xdotool({"mousemove", "900", "700"}));
  EXPECT_TRUE(pumpUntil([&] { return !messagesOf(h, WM_MOUSELEAVE).empty(); }));
}

TEST_F(DisplayTest, TypedTextReachesTheFocusedWindowAsCharacters) {
  openDisplay();
  Handler none;
  HWND h = shownWindow(L"typing", WS_OVERLAPPEDWINDOW, RECT{100, 100, 400, 300}, &none);
  ASSERT_EQ(h, GetFocus());
  // GetFocus tells only the program's view. xdotool types into the window that has the server's
  // focus, so typing before the two agree would lose the first characters.
  ASSERT_TRUE(pumpUntil([&] {
    Window focus;
    int revert;
    XGetInputFocus(server_.dpy(), &focus, &revert);
    return focus == xOf(h);
  })) << "the active window never got the X focus";
  const std::wstring text = L"Ab é ж中!";
  ASSERT_TRUE(server_.xdotool({"type", "--delay", "60", utf8(text)}));
  // The wait is for at least the expected length, so extra characters do not hang it but fail the
  // comparison below, which uses UTF-8 to give a readable message.
  ASSERT_TRUE(pumpUntil([&] { return typed(h).size() >= text.size(); })) << "typed so far: " << utf8(typed(h));
  EXPECT_EQ(utf8(text), utf8(typed(h)));
  // Keys of the keyboard come as their virtual keys, shifted or not.
  auto keys = messagesOf(h, WM_KEYDOWN);
  // The text has a capital A and a small b, yet a key-down carries the key and not the character,
  // so 'A' stands for that key with or without Shift.
  EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const Logged& e) { return e.wParam == 'A'; }));
  EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const Logged& e) { return e.wParam == VK_SPACE; }));

  // Editing keys type nothing but arrive as keys; Return and Backspace type their controls.
  MessageLog::instance().clear();
  ASSERT_TRUE(server_.xdotool({"key", "--delay", "60", "Left", "Delete", "BackSpace", "Return"}));
  // The fourth key-up follows all four key-downs, so both the characters and the keys can be
  // compared as complete lists.
  ASSERT_TRUE(pumpUntil([&] { return messagesOf(h, WM_KEYUP).size() >= 4; }));
  EXPECT_EQ(std::wstring(L"\b\r"), typed(h));
  std::vector<WPARAM> vks;
  for (const Logged& e : messagesOf(h, WM_KEYDOWN)) vks.push_back(e.wParam);
  EXPECT_EQ((std::vector<WPARAM>{VK_LEFT, VK_DELETE, VK_BACK, VK_RETURN}), vks);
}

struct CloseCase {
  const char* name;
  bool windowManager;
};

// Runs one test body with and without a window manager, as the two send Alt+F4 along different
// routes to the same WM_CLOSE.
class AltF4Test : public DisplayTest, public ::testing::WithParamInterface<CloseCase> {};

// With a window manager the shortcut is its own and comes as a close request; without one the
// keys reach the window and the default procedure closes it.
TEST_P(AltF4Test, AltF4ClosesTheWindow) {
  std::string why;
  // The window manager has to be running before openDisplay connects the window area to the
  // server.
  if (GetParam().windowManager && !server_.startWindowManager(&why)) GTEST_SKIP() << why;
  openDisplay();
  Handler none;
  HWND h = shownWindow(L"close", WS_OVERLAPPEDWINDOW, RECT{100, 100, 400, 300}, &none);
  ASSERT_TRUE(pumpUntil([&] {
    Window focus;
    int revert;
    XGetInputFocus(server_.dpy(), &focus, &revert);
    // Without a window manager the window itself must hold the focus. With one, any real window
    // will do, as the focus need not be on the program's own window; PointerRoot and None mean
    // that no particular window has it.
    return focus == xOf(h) || (GetParam().windowManager && focus != PointerRoot && focus != None);
  }));
  ASSERT_TRUE(server_.xdotool({"key", "alt+F4"}));
  EXPECT_TRUE(pumpUntil([&] { return !IsWindow(h); }));
  // Exactly one WM_CLOSE shows that the shortcut was not handled twice, once as a close request
  // and once as keys. The log still answers for the destroyed window because only the handle's
  // value is compared.
  EXPECT_EQ(1u, messagesOf(h, WM_CLOSE).size());
}

// The generator puts the case's name in the test's name in place of an index, so the names must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Keys, AltF4Test,
                         ::testing::Values(CloseCase{"WithoutWindowManager", false},
                                           CloseCase{"WithWindowManager", true}),
                         [](const ::testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace display_test
