// The virtual monitor, system metrics and message boxes.
#include "test_window.h"

namespace {

class ScreenTest : public UserTest {};

// The window at 10,10 lies on the 1920x1080 monitor and the one at 5000,5000 lies on none, so the
// second can tell MONITOR_DEFAULTTONULL from MONITOR_DEFAULTTONEAREST.
TEST_F(ScreenTest, VirtualMonitorAndMetrics) {
  EXPECT_EQ(1920, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(1080, GetSystemMetrics(SM_CYSCREEN));
  HWND on = track(makeWindow(WS_POPUP, 10, 10, 100, 100));
  HWND off = track(makeWindow(WS_POPUP, 5000, 5000, 100, 100));
  EXPECT_NE(nullptr, MonitorFromWindow(on, MONITOR_DEFAULTTONULL));
  EXPECT_EQ(nullptr, MonitorFromWindow(off, MONITOR_DEFAULTTONULL));
  HMONITOR m = MonitorFromWindow(off, MONITOR_DEFAULTTONEAREST);
  MONITORINFOEXW mi{};
  // The size tells GetMonitorInfoW that this is the longer EX structure, which is what gets
  // szDevice filled in.
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(m, reinterpret_cast<MONITORINFO*>(&mi)));
  EXPECT_EQ(1040, mi.rcWork.bottom);
  EXPECT_EQ(static_cast<DWORD>(MONITORINFOF_PRIMARY), mi.dwFlags);
  EXPECT_STREQ(L"\\\\.\\DISPLAY1", mi.szDevice);

  // The second rectangle is the work area. Its top of 30 differs from the monitor's 0, so the
  // check below cannot pass on the monitor rectangle.
  platform::user::setVirtualMonitor(RECT{0, 0, 1280, 720}, RECT{0, 30, 1280, 720});
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(30, work.top);
  EXPECT_EQ(1280, GetSystemMetrics(SM_CXSCREEN));
  // Later tests in the process see this setting too, so the 1920x1080 size with a work area down
  // to 1040 is put back.
  platform::user::setVirtualMonitor(RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040});
}

TEST_F(ScreenTest, MessageBoxesAreAnsweredByTheHookOrFailWithoutADisplay) {
  platform::user::clearMessageBoxCalls();
  platform::user::setMessageBoxHook([](const platform::user::MessageBoxCall& c) {
    return c.text == L"Delete?" ? IDNO : IDOK;
  });
  EXPECT_EQ(IDNO, MessageBoxW(nullptr, L"Delete?", L"Brimsel", MB_YESNO | MB_ICONQUESTION));
  platform::user::setMessageBoxHook(nullptr);
  // Without a display and without a hook nobody can answer: the box fails, whatever its type
  // and default button, instead of answering for the user.
  for (UINT type : {MB_OK, MB_YESNO, MB_YESNO | MB_DEFBUTTON2, MB_RETRYCANCEL | MB_DEFBUTTON3,
                    MB_CANCELTRYCONTINUE | MB_DEFBUTTON3}) {
    // Cleared first, so a non-zero error afterwards comes from this box.
    SetLastError(0);
    EXPECT_EQ(0, MessageBoxW(nullptr, L"x", nullptr, type)) << type;
    EXPECT_NE(0u, GetLastError()) << type;
  }
  EXPECT_EQ(0, MessageBoxW(nullptr, L"x", nullptr, 7));
  auto calls = platform::user::messageBoxCalls();
  // One call answered by the hook and five from the loop make 6. The box with type 7 fails without
  // being recorded.
  ASSERT_EQ(6u, calls.size());
  EXPECT_EQ(L"Delete?", calls[0].text);
  EXPECT_EQ(L"Brimsel", calls[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), calls[0].type);
}

}  // namespace
