// Translucent hosts paint through their invisible helper window and animate themselves; and
// the application's loop ends with its main window.
#include "host_fixture.h"

using namespace LOOM;

namespace host_test {
namespace {

class LayeredHostTest : public HostTest {};

TEST_F(LayeredHostTest, PaintsThroughTheHelperWindow) {
    RecordingHost host(L"LAYOUT:host_translucent");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    HWND dummy = host.GetDummyWnd().GetHwnd();
    ASSERT_NE(dummy, nullptr);
    // Starts at the opposite extreme, so the check for 0 passes only if the call really stores a
    // value.
    BYTE alpha = 255;
    ASSERT_TRUE(GetLayeredWindowAttributes(dummy, nullptr, &alpha, nullptr));
    EXPECT_EQ(alpha, 0) << "the helper is never seen";

    ShowWindow(hwnd, SW_SHOW);
    // The helper, not the host, gets the paint request: the drawing reaches the cache through its
    // paint.
    UpdateWindow(dummy);
    Pump();
    EXPECT_EQ(CachePixel(host, 30, 30), 0xFF2E8B57u);
    // The shift drops the colour and leaves the top byte, 0x80 of 0xFF or about half opaque.
    EXPECT_EQ(CachePixel(host, 100, 100) >> 24, 0x80u) << "per-pixel alpha stays in the cache";

    // An invalidation goes to the helper window.
    RECT dirty{20, 20, 60, 60};
    host.InvalidateArea(&dirty);
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(dummy, &update, FALSE));
    host.DestroyWindow();
    // The handle was saved before the host went, which shows that the helper goes with it.
    EXPECT_FALSE(IsWindow(dummy));
}

TEST_F(LayeredHostTest, AnimatesItself) {
    RecordingHost host(L"LAYOUT:host_translucent");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    EXPECT_FALSE(host.AnimateHostWindow(200, AW_HIDE)) << "no kind of animation given";
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // No Pump stands between these calls and their checks, so the visibility must be settled when
    // AnimateHostWindow returns.
    EXPECT_TRUE(host.AnimateHostWindow(5, AW_SLIDE | AW_HOR_POSITIVE | AW_HIDE)) << "below one step: at once";
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(host.AnimateHostWindow(30, AW_CENTER));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(host.AnimateHostWindow(30, AW_BLEND | AW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    host.DestroyWindow();
}

TEST_F(LayeredHostTest, ApplicationLoopEndsWithTheMainWindow) {
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    host.GetHostAttr().ApplyAttribute(L"wndType", L"appMain", TRUE);
    ShowWindow(hwnd, SW_SHOW);
    // Posted, not sent: the close waits in the queue until RunMessageLoop takes it. A sent one
    // would destroy the window before the loop had started.
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(App()->RunMessageLoop(hwnd), 1);
    EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
}  // namespace host_test
