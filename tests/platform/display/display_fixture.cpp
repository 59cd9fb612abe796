/*
 * Runs each display test against its own X server and compares what the window area painted with
 * what the server shows. SetUp clears the input state and message log, then starts the server; the
 * display is opened separately, so a window manager can start first. shownWindow, pumpUntil and
 * settle then keep handling messages on the test's thread until the screen has caught up. The
 * screenshot helpers read the server directly.
 */
#include "display_fixture.h"

#include <platform/user_hooks.h>
#include <platform/utf_codec.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

namespace display_test {

std::string utf8(const std::wstring& text) {
  // The first conversion has no buffer and only counts the units; the second fills a string of
  // exactly that length.
  std::string out(platform_nls::WideToUtf8(text.data(), text.size(), nullptr, 0).units, '\0');
  platform_nls::WideToUtf8(text.data(), text.size(), &out[0], out.size());
  return out;
}

void DisplayTest::SetUp() {
  platform::user::resetInputState();
  MessageLog::instance().clear();
  std::string why;
  if (!startServer(&why)) GTEST_SKIP() << "no X server for this test: " << why;
}

void ManagedDisplayTest::SetUp() {
  DisplayTest::SetUp();
  // GTEST_SKIP returns only from the base SetUp, so without this check a window manager would be
  // started on a server that is not there.
  if (IsSkipped()) return;
  std::string why;
  if (!server_.startWindowManager(&why)) GTEST_SKIP() << why;
  openDisplay();
}

void DisplayTest::openDisplay(const platform::display::DisplayOptions& options) {
  ASSERT_TRUE(platform::display::OpenDisplay(server_.name().c_str(), options));
}

void DisplayTest::TearDown() {
  UserTest::TearDown();
  platform::display::CloseDisplay();
}

bool DisplayTest::pumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pumpPending();
    if (done()) return true;
    // The time is checked after the condition, so the condition is tested at least once, even with
    // a time-out of 0. The 20 ms wait below also lets conditions be polled that change on the
    // server without any message.
    if (std::chrono::steady_clock::now() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

void DisplayTest::settle() {
  // Paints waiting in the queue are made, then presented, then whatever the server sent back
  // (exposures, placements) is handled and presented in turn.
  for (int round = 0; round < 2; ++round) {
    pumpPending();
    EXPECT_TRUE(platform::display::FlushDisplay(30000));
    pumpPending();
  }
}

HWND DisplayTest::shownWindow(const wchar_t* title, DWORD style, const RECT& client, Handler* handler,
                              DWORD exStyle) {
  // The caller gives the client area, and the frame is grown around it so that the client lands at
  // those screen coordinates.
  RECT frame = client;
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  HWND h = track(CreateWindowExW(exStyle, testClass(), title, style, frame.left, frame.top, frame.right - frame.left,
                                 frame.bottom - frame.top, nullptr, nullptr, nullptr, handler));
  EXPECT_NE(nullptr, h);
  ShowWindow(h, SW_SHOW);
  UpdateWindow(h);
  EXPECT_TRUE(pumpUntil([&] { return viewable(h); })) << "the window was never mapped";
  settle();
  return h;
}

void DisplayTest::keepShot(HWND h, const char* label) {
  RECT r;
  if (!GetWindowRect(h, &r)) return;
  keepScreenShot(RECT{r.left - 20, r.top - 40, r.right + 20, r.bottom + 20}, label);
}

void DisplayTest::keepScreenShot(const RECT& r, const char* label) {
  xtest::Shot shot;
  // The part is clipped to the 1280 by 800 screen. A left edge of -10 becomes x = 0, and the width
  // is then counted from 0.
  const int x = std::max<int>(0, r.left), y = std::max<int>(0, r.top);
  if (!server_.grabRoot(x, y, std::min<int>(r.right, 1280) - x, std::min<int>(r.bottom, 800) - y, &shot)) return;
  mkdir("shots", 0755);
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("shots/") + test->test_suite_name() + "." + test->name() + "-" + label + ".png";
  for (char& c : name) {
    // The slash at index 5, after "shots", stays as the directory separator. Others come from
    // parameterised test names, as in "Keys/AltF4Test", and would name directories that do not
    // exist.
    if (c == '/' && &c != &name[5]) c = '_';
  }
  EXPECT_TRUE(xtest::savePng(shot, name)) << name;
}

int DisplayTest::differingPixels(HWND h) {
  platform::WindowPixels store;
  xtest::Shot shot;
  if (!platform::CopyWindowSurface(h, &store) || !server_.grabWindow(xOf(h), &shot)) return -1;
  if (store.width != shot.width || store.height != shot.height) return -1;
  int differing = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      // Only the 24 colour bits count; the top byte of a stored pixel is masked off before the
      // comparison.
      if ((store.at(x, y) & 0xFFFFFF) != shot.at(x, y)) ++differing;
    }
  }
  return differing;
}

}  // namespace display_test
