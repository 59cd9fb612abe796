/*
 * Gives the scroll tests timers they can step by hand. Timers set on the native window made in
 * SetUp arrive there as WM_TIMER, and the window procedure passes those with a LOOM id on to the
 * window the id names. Advance moves the virtual clock and pumps the queue, so due timers run
 * inside that call. The press, move and release helpers skip the queue and send straight to a
 * window.
 */
#include "scroll_fixture.h"

#include <platform/user_hooks.h>

#include "SHostTimerId.h"
#include "SWindowMgr.h"
#include "sys_skins.h"

namespace scroll_test {

namespace {

// Window timers come back to the window they belong to, as in a host window.
LRESULT CALLBACK TimerHostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && LOOM::IsHostTimerId(wParam)) {
        LOOM::SWindow* window = LOOM::SWindowMgr::GetSingletonPtr()->LookupWindow(LOOM::HostTimerWindow(wParam));
        // A timer that outlives its window is stopped here, or it would go on firing for nobody.
        if (window) window->SendSwndMessage(WM_TIMER, LOOM::HostTimerWindowId(wParam));
        else KillTimer(hwnd, wParam);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

void ScrollTest::SetUpTestSuite() {
    ControlTest::SetUpTestSuite();
    static bool loaded = LoadSystemSkins(LOOM::SApplication::GetSingletonPtr());
    ASSERT_TRUE(loaded) << "loom-sys-resource.dll beside the test";
}

void ScrollTest::SetUp() {
    ControlTest::SetUp();
    // A class name registers once per process, so the static keeps the atom; a second registration
    // would return 0 and fail the assertion below.
    static ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = TimerHostProc;
        wc.lpszClassName = L"ScrollTestTimerHost";
        return RegisterClassExW(&wc);
    }();
    ASSERT_NE(atom, 0);
    platform::user::useVirtualClock(1000);
    timerHost_ = CreateWindowExW(0, L"ScrollTestTimerHost", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(timerHost_, nullptr);
}

void ScrollTest::TearDown() {
    Pump();
    if (timerHost_) DestroyWindow(timerHost_);
    platform::user::useRealClock();
}

void ScrollTest::Advance(ULONGLONG ms) {
    // Pending WM_TIMER messages merge, so one jump over the whole time could lose repeats. A part
    // step counts whole: 25 moves the clock by 30.
    for (ULONGLONG done = 0; done < ms; done += 10) {
        platform::user::advanceVirtualClock(10);
        Pump();
    }
}

RecordPanel* ScrollTest::AddPanel(window_test::TestContainer& host, int width, int height) {
    auto* panel = new RecordPanel;
    host.Root()->InsertChild(panel);
    panel->ApplyAttribute(L"sbWid", L"12", TRUE);
    panel->ApplyAttribute(L"sbArrowSize", L"12", TRUE);
    RECT rect{0, 0, width, height};
    panel->Move(&rect);
    return panel;
}

void ScrollTest::NcPress(LOOM::SWindow* window, int x, int y) {
    window->SendSwndMessage(WM_NCLBUTTONDOWN, 0, MAKELPARAM(x, y));
}

void ScrollTest::NcRelease(LOOM::SWindow* window, int x, int y) {
    window->SendSwndMessage(WM_NCLBUTTONUP, 0, MAKELPARAM(x, y));
}

void ScrollTest::NcMove(LOOM::SWindow* window, int x, int y) {
    window->SendSwndMessage(WM_NCMOUSEMOVE, 0, MAKELPARAM(x, y));
}

}  // namespace scroll_test
