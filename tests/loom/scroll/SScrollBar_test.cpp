// The stand-alone scroll bar: its record through the scroll-bar messages, and the events its
// presses and drags report.
#include "control/SScrollBar.h"

#include <vector>

#include "ISlotFunctor.h"
#include "control/ScrollEvents.h"
#include "scroll_fixture.h"

namespace scroll_test {
namespace {

using LOOM::SScrollBar;

// Fields outside the mask are filled in as well, so a test can put wrong values there and check
// that the bar ignores them. The tracking position stays zero.
SCROLLINFO Record(UINT mask, int min, int max, UINT page, int pos) {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = mask;
    si.nMin = min;
    si.nMax = max;
    si.nPage = page;
    si.nPos = pos;
    return si;
}

// The record starts with improbable values, so a field the bar fails to write is still -7 (7 for
// the unsigned page) and trips the caller's comparison.
SCROLLINFO Read(SScrollBar* bar) {
    SCROLLINFO si = Record(SIF_ALL, -7, -7, 7, -7);
    si.nTrackPos = -7;
    EXPECT_EQ(bar->SendSwndMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si)), TRUE);
    return si;
}

TEST_F(ScrollTest, TheScrollInfoMessagesSetAndClampTheRecord) {
    window_test::TestContainer host(200, 200);
    Load(host, R"(<window><scrollbar name="bar" pos="0,0,12,112" arrowSize="12"/></window>)");
    auto* bar = Find<SScrollBar>(host, L"bar");
    ASSERT_NE(bar, nullptr);
    SCROLLINFO si = Record(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 500);
    EXPECT_EQ(bar->SendSwndMessage(SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si)), TRUE);
    SCROLLINFO read = Read(bar);
    EXPECT_EQ(read.nMin, 0);
    EXPECT_EQ(read.nMax, 99);
    EXPECT_EQ(read.nPage, 10u);
    // The requested 500 is cut to the last full page: 99 - 10 + 1 = 90.
    EXPECT_EQ(read.nPos, 90);  // max - page + 1
    EXPECT_EQ(read.nTrackPos, -1);
    // Only the masked fields change.
    si = Record(SIF_POS, 1000, 1000, 1000, -4);
    bar->SendSwndMessage(SBM_SETSCROLLINFO, FALSE, reinterpret_cast<LPARAM>(&si));
    read = Read(bar);
    EXPECT_EQ(read.nMax, 99);
    EXPECT_EQ(read.nPos, 0);
    si = Record(SIF_PAGE, 0, 0, 50, 0);
    bar->SendSwndMessage(SBM_SETSCROLLINFO, FALSE, reinterpret_cast<LPARAM>(&si));
    EXPECT_EQ(Read(bar).nPage, 50u);
}

// The bar is 112 pixels long with 12-pixel arrows, which leaves a rail of 88. The thumb is 18
// pixels and starts at y 12, so it has 70 pixels of travel for positions 0 to 90.
TEST_F(ScrollTest, TheScrollBarReportsPressesAndDragsAndMovesOnlyAfterADrag) {
    window_test::TestContainer host(200, 200);
    Load(host, R"(<window><scrollbar name="bar" pos="0,0,12,112" arrowSize="12" min="0" max="99"
        page="10" value="0"/></window>)");
    auto* bar = Find<SScrollBar>(host, L"bar");
    ASSERT_NE(bar, nullptr);
    struct Recorder : LOOM::ISlotFunctor {
        // Clones copy this pointer and thus write to the same vector, which belongs to the test.
        // It must be set before subscribing.
        std::vector<std::pair<int, int>>* out;
        bool Invoke(LOOM::EventArgs* args) override {
            // The cast holds because the recorder is subscribed to the scroll event alone.
            auto* e = static_cast<LOOM::EventScroll*>(args);
            out->push_back({e->code_, e->position_});
            return true;
        }
        LOOM::ISlotFunctor* Clone() const override { return new Recorder(*this); }
        bool Equal(const LOOM::ISlotFunctor& other) const override { return &other == this; }
        int GetSlotKind() const override { return 98; }
    };
    std::vector<std::pair<int, int>> events;
    Recorder recorder;
    recorder.out = &events;
    bar->GetEventSet()->SubscribeEvent(LOOM::EventScroll::EventID, recorder);

    // Arrows and page areas report and leave the record alone.
    bar->SendSwndMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(6, 105));
    bar->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(6, 105));
    bar->SendSwndMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(6, 80));
    bar->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(6, 80));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], std::make_pair(SB_LINEDOWN, 0));
    EXPECT_EQ(events[1], std::make_pair(SB_PAGEDOWN, 0));
    EXPECT_EQ(Read(bar).nPos, 0);

    // A drag tracks, and its end sets the position.
    events.clear();
    bar->SendSwndMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(6, 20));
    // 35 pixels down is half of the 70-pixel travel, so the tracking position is half of 90. The
    // position proper stays at 0 until the button is released.
    bar->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(6, 55));
    EXPECT_EQ(Read(bar).nTrackPos, 45);
    EXPECT_EQ(Read(bar).nPos, 0);
    bar->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(6, 55));  // no change, no event
    // y 500 is far past the rail, and tracking stops at the last position, 90.
    bar->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(6, 500));
    bar->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(6, 500));
    // Three moves and a release give three events, since the repeated move to y 55 reports
    // nothing.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], std::make_pair(SB_THUMBTRACK, 45));
    EXPECT_EQ(events[1], std::make_pair(SB_THUMBTRACK, 90));
    EXPECT_EQ(events[2], std::make_pair(SB_THUMBPOSITION, 90));
    EXPECT_EQ(Read(bar).nPos, 90);
    EXPECT_EQ(Read(bar).nTrackPos, -1);
    EXPECT_EQ(host.GetSwndCapture(), 0u);
}

// No arrow size is given here, so the 12 pixels come from the skin. On a horizontal bar 100 pixels
// long the second arrow therefore starts at 100 - 12 = 88.
TEST_F(ScrollTest, TheScrollBarTakesItsArrowLengthFromTheSkin) {
    window_test::TestContainer host(200, 200);
    Load(host, R"(<window><scrollbar name="bar" pos="0,0,100,12" vertical="0" max="9" page="1"/></window>)");
    auto* bar = Find<SScrollBar>(host, L"bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsVertical());
    RECT left = bar->GetPartRect(LOOM::kSbLineUp), right = bar->GetPartRect(LOOM::kSbLineDown);
    EXPECT_EQ(left.right - left.left, 12);
    EXPECT_EQ(right.left, 88);
    EXPECT_EQ(bar->HitTest(POINT{95, 6}), LOOM::kSbLineDown);
    // x 95 would be on the arrow, but y 30 is below the 12-pixel bar, so no part is hit.
    EXPECT_EQ(bar->HitTest(POINT{95, 30}), -1);
}

}  // namespace
}  // namespace scroll_test
