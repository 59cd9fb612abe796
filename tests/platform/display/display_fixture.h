// Windows of the window area shown on an Xvfb server of the test's own. Each test gets a fresh
// server (the display can be told to go away) and is skipped where Xvfb is missing.
#ifndef HARLUNE_TESTS_PLATFORM_DISPLAY_DISPLAY_FIXTURE_H
#define HARLUNE_TESTS_PLATFORM_DISPLAY_DISPLAY_FIXTURE_H

#include <windows.h>

#include <platform/display.h>
#include <platform/window_surface.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../user/test_window.h"
#include "x_server.h"

namespace display_test {

std::string utf8(const std::wstring& text);

class DisplayTest : public UserTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts server_; a test that wants another server than the desktop user's says so here.
  virtual bool startServer(std::string* why) { return server_.start(why); }
  // Connects the window area to the server (after any window manager or compositor started).
  void openDisplay(const platform::display::DisplayOptions& options = platform::display::DisplayOptions());

  // Handles this thread's messages until the condition holds; false after a generous time-out.
  bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 30000);
  // Handles messages and waits until the display has shown every change made so far.
  void settle();

  // A visible top-level window whose client area is painted by paint (null: no painting).
  HWND shownWindow(const wchar_t* title, DWORD style, const RECT& client, Handler* handler, DWORD exStyle = 0);
  Window xOf(HWND h) { return static_cast<Window>(platform::display::XWindowOf(h)); }
  bool viewable(HWND h) { return xOf(h) && server_.isViewable(xOf(h)); }
  // Screenshot of the X window against the window's backing store: the number of pixels whose
  // colours differ (-1 when either cannot be read or the sizes differ).
  int differingPixels(HWND h);
  // Keeps a screenshot of the screen around the window in shots/<test>-<label>.png, for a
  // person to look at.
  void keepShot(HWND h, const char* label);
  // The same for a part of the screen.
  void keepScreenShot(const RECT& part, const char* label);

  xtest::XServer server_;
};

// The same under a window manager (openbox), the display opened; skipped where it cannot start.
class ManagedDisplayTest : public DisplayTest {
 protected:
  void SetUp() override;
};

}  // namespace display_test

#endif
