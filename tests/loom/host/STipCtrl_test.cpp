// The tool tip: it appears after the mouse has rested for its delay, near the mouse and inside
// the monitor, goes on clicks and after its time, and keeps its state for the same tip.
#include <platform/user_hooks.h>

#include "STipCtrl.h"
#include "host_fixture.h"

using namespace LOOM;

namespace host_test {
namespace {

class STipCtrlTest : public HostTest {
protected:
    // The cast is unchecked: it holds as long as the host's tool tip is an STipCtrl. A null tip
    // stays null.
    static STipCtrl* TipOf(SHostWnd& host) { return static_cast<STipCtrl*>(host.GetToolTip()); }
    static RECT TipRect(STipCtrl* tip) {
        RECT rc{};
        GetWindowRect(tip->GetHwnd(), &rc);
        return rc;
    }
};

TEST_F(STipCtrlTest, AppearsAfterItsDelayAndHidesAgain) {
    RecordingHost host(L"LAYOUT:host_main");
    // The fixed position makes the tip's expected screen coordinates below simple sums.
    HWND hwnd = host.Create(nullptr, 200, 100, 370, 600);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    STipCtrl* tip = TipOf(host);
    ASSERT_NE(tip, nullptr);
    MoveMouse(hwnd, 100, 150);
    // The tip takes its place from this last position: 200 + 101 across, and 100 + 150 plus a gap
    // of 24 down.
    MoveMouse(hwnd, 101, 150);
    EXPECT_FALSE(IsWindowVisible(tip->GetHwnd()));
    Advance(400);
    EXPECT_FALSE(IsWindowVisible(tip->GetHwnd())) << "not before the show delay";
    // That makes 550 ms of rest in all, so the show delay must lie between 400 and 550 ms.
    Advance(150);
    ASSERT_TRUE(IsWindowVisible(tip->GetHwnd()));
    const RECT rc = TipRect(tip);
    EXPECT_EQ(rc.left, 200 + 101);
    EXPECT_EQ(rc.top, 100 + 150 + 24) << "below the mouse";
    EXPECT_GT(rc.right - rc.left, 20);
    Advance(5000);
    EXPECT_FALSE(IsWindowVisible(tip->GetHwnd())) << "gone after the hide delay";
    host.DestroyWindow();
}

TEST_F(STipCtrlTest, StaysInsideTheMonitor) {
    RecordingHost host(L"LAYOUT:host_main");
    // The host fills the lower right corner of a 1920 x 1080 monitor. The mouse then rests at 1550
    // + 341 = 1891, which leaves 29 pixels to the edge, too few for the tip.
    HWND hwnd = host.Create(nullptr, 1920 - 370, 1080 - 600, 370, 600);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    STipCtrl* tip = TipOf(host);
    MoveMouse(hwnd, 340, 190);
    MoveMouse(hwnd, 341, 190);
    Advance(600);
    ASSERT_TRUE(IsWindowVisible(tip->GetHwnd()));
    const RECT rc = TipRect(tip);
    EXPECT_EQ(rc.right, 1920) << "pushed left to end at the monitor's edge";
    EXPECT_LE(rc.bottom, 1080);
    host.DestroyWindow();
}

TEST_F(STipCtrlTest, ClickHidesTheTip) {
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 200, 100, 370, 600);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    STipCtrl* tip = TipOf(host);
    MoveMouse(hwnd, 100, 150);
    MoveMouse(hwnd, 101, 150);
    Advance(600);
    ASSERT_TRUE(IsWindowVisible(tip->GetHwnd()));
    // Clicks where the mouse already rests, so that the button and not a change of place hides the
    // tip.
    Click(hwnd, 101, 150);
    EXPECT_FALSE(IsWindowVisible(tip->GetHwnd()));
    host.DestroyWindow();
}

TEST_F(STipCtrlTest, TextFontAndRepeatedTips) {
    // Made with new because it deletes itself along with its window; a local object or a delete at
    // the end would free it twice.
    STipCtrl* tip = new STipCtrl();
    ASSERT_TRUE(tip->Create());
    // The text holds a backslash and an n, two characters, which the tip turns into one line
    // break. A real break, as in the third tip, passes unchanged.
    tip->SetTip(TIPID{7, 1}, RECT{0, 0, 50, 50}, L"first\\nsecond", 150);
    EXPECT_STREQ(static_cast<const wchar_t*>(tip->GetText()), L"first\nsecond");
    LOGFONTW lf{};
    GetObjectW(tip->GetFont(), sizeof(lf), &lf);
    // The last argument of SetTip scales the font in percent: 12 * 150 / 100 is 18, and 125 gives
    // 15 further down. A negative height means character height.
    EXPECT_EQ(lf.lfHeight, -18);
    tip->SetTip(TIPID{7, 1}, RECT{0, 0, 50, 50}, L"other", 125);
    EXPECT_STREQ(static_cast<const wchar_t*>(tip->GetText()), L"first\nsecond") << "the same tip keeps its text";
    // One differing number in the TIPID is enough to make it a new tip, so text and font are both
    // replaced.
    tip->SetTip(TIPID{7, 2}, RECT{0, 0, 50, 50}, L"real\nbreak", 125);
    GetObjectW(tip->GetFont(), sizeof(lf), &lf);
    EXPECT_EQ(lf.lfHeight, -15);
    EXPECT_STREQ(static_cast<const wchar_t*>(tip->GetText()), L"real\nbreak");
    // Read beforehand, as the tip cannot be asked for it once the window is destroyed.
    HWND hwnd = tip->GetHwnd();
    DestroyWindow(hwnd);  // the tip deletes itself
    EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
}  // namespace host_test
