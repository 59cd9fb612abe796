// The drawn caret: shown at once, blinking on the clock, erased exactly where it was drawn.
#include "host_fixture.h"

using namespace LOOM;

namespace host_test {
namespace {

class CaretTest : public HostTest {};

// CachePixel reads the host's cache, so the test sees what the caret drew and what erasing it put
// back. The background is pinned to opaque white first, which gives the later comparisons a known
// starting colour.
TEST_F(CaretTest, BlinksOnTheClockAndRestoresThePixels) {
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    Pump();
    SWindow* status = host.FindChildByName(L"status");
    ASSERT_NE(status, nullptr);
    const DWORD background = CachePixel(host, 40, 120);
    ASSERT_EQ(background, 0xFFFFFFFFu);

    // At (40, 110) a caret of 2 by 16 covers columns 40 and 41 and rows 110 to 125. The probe at
    // (40, 120) is inside it and (42, 120) is the first column to its right.
    ASSERT_TRUE(host.CreateCaret(status->GetHandle(), nullptr, 2, 16));
    ASSERT_TRUE(host.SetCaretPos(40, 110));
    host.ShowCaret(TRUE);
    EXPECT_TRUE(host.IsCaretDrawn()) << "shown at once, without waiting for a blink";
    const DWORD drawn = CachePixel(host, 40, 120);
    EXPECT_NE(drawn, background);
    EXPECT_EQ(CachePixel(host, 42, 120), background) << "two pixels wide";

    // One blink time hides the caret and a second one shows it again, with the same pixel value as
    // the first drawing.
    const UINT blink = GetCaretBlinkTime();
    Advance(blink);
    EXPECT_FALSE(host.IsCaretDrawn());
    EXPECT_EQ(CachePixel(host, 40, 120), background);
    Advance(blink);
    EXPECT_TRUE(host.IsCaretDrawn());
    EXPECT_EQ(CachePixel(host, 40, 120), drawn);

    // Moving erases at the old place and draws at the new one.
    host.SetCaretPos(60, 110);
    // The clock has not advanced since the move, so both the erase and the new drawing must happen
    // within SetCaretPos itself.
    EXPECT_EQ(CachePixel(host, 40, 120), background);
    EXPECT_EQ(CachePixel(host, 60, 120), drawn);

    host.ShowCaret(FALSE);
    EXPECT_FALSE(host.IsCaretDrawn());
    EXPECT_EQ(CachePixel(host, 60, 120), background);
    Advance(blink * 2);
    EXPECT_EQ(CachePixel(host, 60, 120), background) << "no blinking while hidden";
    host.DestroyWindow();
}

// The caret is clipped to the window that owns it, although its position is given in the host's
// coordinates. Unclipped, a 2 by 16 caret at (5, 5) would cover the probe at (5, 10).
TEST_F(CaretTest, CaretOutsideItsWindowDrawsNothing) {
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    SWindow* status = host.FindChildByName(L"status");
    UpdateWindow(hwnd);
    EXPECT_FALSE(host.SetCaretPos(1, 1)) << "no caret yet";
    host.CreateCaret(status->GetHandle(), nullptr, 2, 16);
    host.SetCaretPos(5, 5);  // over the caption, outside the owner
    const DWORD before = CachePixel(host, 5, 10);
    host.ShowCaret(TRUE);
    EXPECT_EQ(CachePixel(host, 5, 10), before);
    host.DestroyWindow();
}

}  // namespace
}  // namespace host_test
