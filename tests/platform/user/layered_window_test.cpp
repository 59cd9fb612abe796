// UpdateLayeredWindow as the window area sees it, headless: placement and argument checks.
// The pixels it keeps are the paint area's, tested there.
#include "test_window.h"

namespace {

class LayeredWindowTest : public UserTest {};

RECT windowRect(HWND h) {
  // The rectangle starts zeroed, so a failed GetWindowRect yields an empty one instead of stray
  // values.
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

// Without a paint backend there is no DC to read, so any non-null value stands for one.
HDC someDc() { return reinterpret_cast<HDC>(static_cast<uintptr_t>(0x10)); }

TEST_F(LayeredWindowTest, MovesAndSizesTheWindow) {
  HWND h = track(makeWindow(WS_POPUP, 10, 20, 100, 50, nullptr, nullptr, WS_EX_LAYERED));
  POINT to{300, 200};
  SIZE size{120, 80};
  POINT from{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // The position and size are given by pointer, and a null pointer leaves that property as it is.
  // The calls below rely on this.
  ASSERT_TRUE(UpdateLayeredWindow(h, nullptr, &to, &size, someDc(), &from, 0, &blend, ULW_ALPHA));
  RECT r = windowRect(h);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 80);

  // Only a position: the size stays, and no source is needed.
  POINT again{5, 6};
  ASSERT_TRUE(UpdateLayeredWindow(h, nullptr, &again, nullptr, nullptr, nullptr, 0, &blend, ULW_ALPHA));
  r = windowRect(h);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right - r.left, 120);

  // The zeroed record leaves the position pointer null, so the window stays where it is.
  UPDATELAYEREDWINDOWINFO info{};
  info.cbSize = sizeof(info);
  info.psize = &size;
  info.hdcSrc = someDc();
  info.pblend = &blend;
  // ULW_EX_NORESIZE makes the update fail if the size would change. The window is already 120 by
  // 80, so this one passes.
  info.dwFlags = ULW_ALPHA | ULW_EX_NORESIZE;
  EXPECT_TRUE(UpdateLayeredWindowIndirect(h, &info));  // same size
}

// An update that names the window's own place and size (as every picture of an animation does)
// places nothing; one place further does.
TEST_F(LayeredWindowTest, AnUpdateWhereTheWindowIsPlacesItNoMore) {
  HWND h = track(makeWindow(WS_POPUP, 10, 20, 100, 50, nullptr, nullptr, WS_EX_LAYERED));
  SIZE size{100, 50};
  POINT from{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // The cases run in order on one window. The third moves it from 10 to 11 and so logs the placing
  // messages; the fourth names the place it now has and logs none.
  struct Case {
    POINT to;
    std::vector<UINT> placing;
  } cases[] = {
      {{10, 20}, {}},
      {{10, 20}, {}},
      {{11, 20}, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}},
      {{11, 20}, {}},
  };
  for (Case& c : cases) {
    // Clearing in each round keeps the messages of the third case out of the fourth.
    MessageLog::instance().clear();
    ASSERT_TRUE(UpdateLayeredWindow(h, nullptr, &c.to, &size, someDc(), &from, 0, &blend, ULW_ALPHA));
    EXPECT_EQ(c.placing, MessageLog::instance().sequence({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}, h))
        << c.to.x << "," << c.to.y;
    EXPECT_EQ(c.to.x, windowRect(h).left);
  }
}

TEST_F(LayeredWindowTest, RefusesWhatItCannotDo) {
  HWND plain = track(makeWindow(WS_POPUP, 0, 0, 40, 40));
  HWND layered = track(makeWindow(WS_POPUP, 0, 0, 40, 40, nullptr, nullptr, WS_EX_LAYERED));
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  SIZE bigger{60, 60};
  SIZE empty{0, 10};
  UPDATELAYEREDWINDOWINFO info{};
  info.cbSize = sizeof(info);
  // A size of 60 by 60 on a 40 by 40 window makes the ULW_EX_NORESIZE flag below refuse the
  // update.
  info.psize = &bigger;
  info.hdcSrc = someDc();
  info.pblend = &blend;
  info.dwFlags = ULW_ALPHA | ULW_EX_NORESIZE;
  // The copy drops ULW_EX_NORESIZE, so the wrong record size is the reason left for its refusal.
  // With 64-bit pointers the structure is larger than 40 bytes.
  UPDATELAYEREDWINDOWINFO shortRecord = info;
  shortRecord.cbSize = 40;
  shortRecord.dwFlags = ULW_ALPHA;

  // Each case breaks one rule and names the error it must leave. Just the null window gives
  // ERROR_INVALID_WINDOW_HANDLE; the others give ERROR_INVALID_PARAMETER.
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;
  } cases[] = {
      {"not layered", [&] { return UpdateLayeredWindow(plain, nullptr, nullptr, nullptr, someDc(), nullptr, 0, &blend, ULW_ALPHA); },
       ERROR_INVALID_PARAMETER},
      {"no window", [&] { return UpdateLayeredWindow(nullptr, nullptr, nullptr, nullptr, someDc(), nullptr, 0, &blend, ULW_ALPHA); },
       ERROR_INVALID_WINDOW_HANDLE},
      {"alpha without blend", [&] { return UpdateLayeredWindow(layered, nullptr, nullptr, nullptr, someDc(), nullptr, 0, nullptr, ULW_ALPHA); },
       ERROR_INVALID_PARAMETER},
      {"unknown flag", [&] { return UpdateLayeredWindow(layered, nullptr, nullptr, nullptr, someDc(), nullptr, 0, &blend, 0x100); },
       ERROR_INVALID_PARAMETER},
      {"indirect-only flag", [&] { return UpdateLayeredWindow(layered, nullptr, nullptr, nullptr, someDc(), nullptr, 0, &blend, ULW_EX_NORESIZE); },
       ERROR_INVALID_PARAMETER},
      {"new size without a source", [&] { return UpdateLayeredWindow(layered, nullptr, nullptr, &bigger, nullptr, nullptr, 0, &blend, ULW_ALPHA); },
       ERROR_INVALID_PARAMETER},
      {"empty size", [&] { return UpdateLayeredWindow(layered, nullptr, nullptr, &empty, someDc(), nullptr, 0, &blend, ULW_ALPHA); },
       ERROR_INVALID_PARAMETER},
      {"resize refused", [&] { return UpdateLayeredWindowIndirect(layered, &info); }, ERROR_INVALID_PARAMETER},
      {"record of another size", [&] { return UpdateLayeredWindowIndirect(layered, &shortRecord); }, ERROR_INVALID_PARAMETER},
      {"no record", [&] { return UpdateLayeredWindowIndirect(layered, nullptr); }, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Resetting the error first means a code left by the previous case cannot pass for this one.
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // None of the refused calls may have taken effect in part, so the size from creation must still
  // stand, although several of them asked for another.
  RECT r = windowRect(layered);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(r.bottom - r.top, 40);
}

}  // namespace
