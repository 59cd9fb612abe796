// The small services a host window leans on: the caret record, the keyboard layout's key
// characters, layered attributes and the immediate window animation.
#include "test_window.h"

namespace {

// Exercises four small window services through their return values and the state they report back:
// the caret, key to character mapping, layered window attributes and AnimateWindow. No test here
// pumps messages or reads the log. Failing calls are mixed with succeeding ones, so the order of
// calls within a test matters.
class HostSupportTest : public UserTest {};

TEST_F(HostSupportTest, CaretBelongsToItsWindowAndStartsHidden) {
  HWND h = track(makeWindow(WS_POPUP, 0, 0, 100, 50));
  EXPECT_FALSE(SetCaretPos(1, 2)) << "no caret yet";
  ASSERT_TRUE(CreateCaret(h, nullptr, 2, 16));
  ASSERT_TRUE(SetCaretPos(7, 9));
  POINT p{};
  ASSERT_TRUE(GetCaretPos(&p));
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 9);
  // The handle is not the caret's owner, so the call must fail and leave the caret for the
  // ShowCaret below.
  EXPECT_FALSE(ShowCaret(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234)))) << "another window's caret";
  EXPECT_TRUE(ShowCaret(h));
  EXPECT_TRUE(HideCaret(h));
  EXPECT_TRUE(DestroyCaret());
  // The first call already removed the caret, so there is nothing left to destroy.
  EXPECT_FALSE(DestroyCaret());
  EXPECT_GT(GetCaretBlinkTime(), 0u);
}

TEST_F(HostSupportTest, KeyCharactersOfTheUsLayout) {
  struct Case {
    UINT vk;
    // MAPVK_VK_TO_CHAR gives the unshifted character, so VK_OEM_2 maps to a slash and not a
    // question mark. Keys without a character, such as VK_F5 and VK_SHIFT, give 0.
    UINT ch;
  } cases[] = {{'A', 'A'}, {'7', '7'}, {VK_OEM_2, '/'}, {VK_OEM_1, ';'}, {VK_OEM_3, '`'}, {VK_OEM_7, '\''},
               {VK_NUMPAD3, '3'}, {VK_SPACE, ' '}, {VK_F5, 0}, {VK_SHIFT, 0}};
  for (const Case& c : cases) EXPECT_EQ(MapVirtualKeyA(c.vk, MAPVK_VK_TO_CHAR), c.ch) << c.vk;
}

TEST_F(HostSupportTest, LayeredAttributesNeedALayeredWindow) {
  HWND plain = track(makeWindow(WS_POPUP, 0, 0, 10, 10));
  EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 128, LWA_ALPHA));
  HWND layered = track(makeWindow(WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, WS_EX_LAYERED));
  BYTE alpha = 0;
  // The extended style alone is not enough: until attributes have been set there are none to read.
  EXPECT_FALSE(GetLayeredWindowAttributes(layered, nullptr, &alpha, nullptr)) << "never set";
  ASSERT_TRUE(SetLayeredWindowAttributes(layered, 0, 128, LWA_ALPHA));
  DWORD flags = 0;
  // Null is passed for the color key, which is not wanted here; the flags tell that alpha is the
  // value in force.
  ASSERT_TRUE(GetLayeredWindowAttributes(layered, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 128);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
}

TEST_F(HostSupportTest, AnimateWindowShowsAndHidesAtOnce) {
  HWND h = track(makeWindow(WS_POPUP, 0, 0, 10, 10));
  // AW_HIDE chooses the direction: without it the window is shown, with it hidden. The visibility
  // is checked straight after each call, with no pumping and no clock advance.
  ASSERT_TRUE(AnimateWindow(h, 200, AW_BLEND));
  EXPECT_TRUE(IsWindowVisible(h));
  ASSERT_TRUE(AnimateWindow(h, 200, AW_BLEND | AW_HIDE));
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_FALSE(AnimateWindow(nullptr, 10, AW_HIDE));
}

}  // namespace
