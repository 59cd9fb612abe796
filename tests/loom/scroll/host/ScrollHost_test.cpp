// A list box in a real host window: input comes through the window system, so presses on
// its bar, thumb drags, the wheel and the repeat timers take the host's own roads.
#include <platform/user_hooks.h>

#include "control/SListBox.h"
#include "host_fixture.h"
#include "sys_skins.h"

namespace scroll_test {
namespace {

using host_test::RecordingHost;

class ScrollHostTest : public host_test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        static bool loaded = LoadSystemSkins(host_test::App());
        ASSERT_TRUE(loaded) << "loom-sys-resource.dll beside the test";
    }
    void Press(HWND hwnd, int x, int y, bool down) {
        POINT pt{x, y};
        ClientToScreen(hwnd, &pt);
        platform::user::injectMouseButton(VK_LBUTTON, down, pt.x, pt.y);
        Pump();
    }
};

TEST_F(ScrollHostTest, TheBarOfAListBoxTakesPressesDragsAndTheWheelThroughTheHost) {
    RecordingHost host(L"LAYOUT:scroll_host");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    auto* list = host.GetRoot()->FindChildByName2<LOOM::SListBox>(L"list");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->HasScrollBar(TRUE));
    EXPECT_EQ(list->GetScrollInfo(TRUE).nMax, 399);

    // The down arrow, held: one line at once, repeats from 500 ms on every 50 ms.
    MoveMouse(hwnd, 154, 124);
    Press(hwnd, 154, 124, true);
    EXPECT_EQ(list->GetScrollPos(TRUE), 10);
    Advance(600);
    EXPECT_EQ(list->GetScrollPos(TRUE), 30);
    Press(hwnd, 154, 124, false);
    Advance(200);
    EXPECT_EQ(list->GetScrollPos(TRUE), 30);

    // The thumb dragged to the end of the rail shows the last page.
    RECT thumb = list->GetSbPartRect(TRUE, LOOM::kSbThumb);
    const int x = (thumb.left + thumb.right) / 2, y = thumb.top + 3;
    MoveMouse(hwnd, x, y);
    Press(hwnd, x, y, true);
    MoveMouse(hwnd, x, y + 40);
    MoveMouse(hwnd, x, y + 300);
    Press(hwnd, x, y + 300, false);
    EXPECT_EQ(list->GetScrollPos(TRUE), 280);
    EXPECT_EQ(list->GetViewOrigin().y, 280);
    EXPECT_EQ(list->GetTopIndex(), 14);

    // A click in the rows selects the row under it, scrolled; the wheel then scrolls back.
    Click(hwnd, 40, 15);
    EXPECT_EQ(list->GetCurSel(), 14);
    POINT pt{40, 50};
    ClientToScreen(hwnd, &pt);
    platform::user::injectMouseWheel(120, pt.x, pt.y);
    Pump();
    EXPECT_EQ(list->GetScrollPos(TRUE), 270);

    // The rows and the bar are on screen.
    EXPECT_EQ(CachePixel(host, 100, 12) & 0xFFFFFF, 0x1E293Bu);
    host.DestroyWindow();
    Pump();
}

}  // namespace
}  // namespace scroll_test
