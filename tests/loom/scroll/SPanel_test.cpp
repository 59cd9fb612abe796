// The panel's own scroll bars: part geometry, scroll codes and their clamps, presses with the
// repeat timers, thumb drags, the wheel, and the attributes that configure the bars.
#include "control/SPanel.h"

#include "SSkinPoolMgr.h"
#include "scroll_fixture.h"

namespace scroll_test {
namespace {

using LOOM::SPanel;

// A vertical bar 12 pixels wide at x 88..100; its length is the panel's height.
struct ThumbCase {
    const char* what;
    int height;
    int min, max;
    UINT page;
    int pos;
    int thumbTop, thumbBottom;  // along the bar; equal: no thumb
};

TEST_F(ScrollTest, ThumbSizeAndPlaceFollowTheRecord) {
    const ThumbCase cases[] = {
        // Rail 88 pixels between two 12-pixel arrows.
        {"small page: at least 18 pixels", 112, 0, 99, 10, 0, 12, 30},
        {"small page at the end", 112, 0, 99, 10, 90, 82, 100},
        {"small page in the middle", 112, 0, 99, 10, 45, 47, 65},
        {"half page: half the rail", 112, 0, 99, 50, 25, 34, 78},
        {"page over the whole range: the whole rail", 112, 0, 99, 100, 0, 12, 100},
        {"page beyond the range: the whole rail", 112, 0, 99, 200, 0, 12, 100},
        {"range not starting at 0: at the top", 112, 10, 109, 10, 10, 12, 30},
        {"range not starting at 0: at the end", 112, 10, 109, 10, 100, 82, 100},
        {"rail of 16 pixels: no thumb", 40, 0, 99, 10, 0, 12, 12},
        {"rail of 18 pixels: a thumb", 42, 0, 99, 10, 0, 12, 30},
    };
    for (const ThumbCase& c : cases) {
        SCOPED_TRACE(c.what);
        window_test::TestContainer host(200, 200);
        RecordPanel* panel = AddPanel(host, 100, c.height);
        panel->ShowScrollBar(LOOM::SSB_VERT, TRUE);
        panel->SetRecord(TRUE, c.min, c.max, c.page, c.pos);
        RECT thumb = panel->GetSbPartRect(TRUE, LOOM::kSbThumb);
        if (c.thumbTop == c.thumbBottom) {
            EXPECT_TRUE(IsRectEmpty(&thumb));
            continue;
        }
        EXPECT_EQ(thumb.top, c.thumbTop);
        EXPECT_EQ(thumb.bottom, c.thumbBottom);
        EXPECT_EQ(thumb.left, 88);
        EXPECT_EQ(thumb.right, 100);
        // The page areas fill the rail on either side of the thumb.
        EXPECT_EQ(panel->GetSbPartRect(TRUE, LOOM::kSbPageUp).bottom, thumb.top);
        EXPECT_EQ(panel->GetSbPartRect(TRUE, LOOM::kSbPageDown).top, thumb.bottom);
        EXPECT_EQ(panel->GetSbPartRect(TRUE, LOOM::kSbPageDown).bottom, c.height - 12);
    }
}

TEST_F(ScrollTest, BarsTakeTheirPlaceFromTheClientArea) {
    window_test::TestContainer host(200, 200);
    RecordPanel* panel = AddPanel(host, 100, 80);
    RECT client = panel->GetClientArea();
    EXPECT_EQ(client.right, 100);
    panel->ShowScrollBar(LOOM::SSB_BOTH, TRUE);
    client = panel->GetClientArea();
    EXPECT_EQ(client.right, 88);
    EXPECT_EQ(client.bottom, 68);
    // The bars stop short of each other; the corner fills the square between them.
    RECT vertical = panel->GetScrollBarRect(TRUE), horizontal = panel->GetScrollBarRect(FALSE);
    EXPECT_EQ(vertical.bottom, 68);
    EXPECT_EQ(horizontal.right, 88);
    RECT corner = panel->GetSbPartRect(TRUE, LOOM::kSbCorner);
    EXPECT_EQ(corner.left, 88);
    EXPECT_EQ(corner.top, 68);
    // Insets shorten the bars at their ends.
    panel->ApplyAttribute(L"sbTop", L"5", TRUE);
    panel->ApplyAttribute(L"sbRight", L"7", TRUE);
    EXPECT_EQ(panel->GetScrollBarRect(TRUE).top, 5);
    EXPECT_EQ(panel->GetScrollBarRect(FALSE).right, 81);
    // A point on a bar is outside the client area.
    EXPECT_TRUE(panel->IsNonClientPoint(POINT{95, 10}));
    EXPECT_FALSE(panel->IsNonClientPoint(POINT{50, 10}));
    panel->ShowScrollBar(LOOM::SSB_HORZ, FALSE);
    EXPECT_EQ(panel->GetClientArea().bottom, 80);
    EXPECT_TRUE(IsRectEmpty(&(corner = panel->GetSbPartRect(TRUE, LOOM::kSbCorner))));
}

TEST_F(ScrollTest, ABarWhoseMaximumIsBelowItsMinimumHasNoParts) {
    window_test::TestContainer host(200, 200);
    RecordPanel* panel = AddPanel(host, 100, 112);
    panel->ShowScrollBar(LOOM::SSB_VERT, TRUE);
    panel->SetRecord(TRUE, 10, 5, 1, 10);
    for (int part : {0, 1, 2, 3, 5}) {
        RECT rect = panel->GetSbPartRect(TRUE, part);
        EXPECT_TRUE(IsRectEmpty(&rect)) << part;
    }
    EXPECT_EQ(panel->HitTestScrollBar(POINT{94, 5}), 0xFFFFu);
}

struct ScrollCase {
    int from;
    UINT code;
    int position;
    int expected;
};

TEST_F(ScrollTest, ScrollCodesMoveWithinTheRange) {
    // Range 0..99, page 10: the top position is 90; a line is 10 pixels.
    const ScrollCase cases[] = {
        {0, SB_LINEUP, 0, 0},       {0, SB_LINEDOWN, 0, 10},      {85, SB_LINEDOWN, 0, 90},
        {5, SB_PAGEUP, 0, 0},       {50, SB_PAGEDOWN, 0, 60},     {85, SB_PAGEDOWN, 0, 90},
        {50, SB_TOP, 0, 0},         {50, SB_BOTTOM, 0, 90},       {0, SB_THUMBPOSITION, 1000, 90},
        {50, SB_THUMBPOSITION, -5, 0}, {0, SB_THUMBTRACK, 40, 40}, {50, 9, 0, 50},
    };
    window_test::TestContainer host(200, 200);
    RecordPanel* panel = AddPanel(host, 100, 112);
    panel->ShowScrollBar(LOOM::SSB_VERT, TRUE);
    for (const ScrollCase& c : cases) {
        panel->SetRecord(TRUE, 0, 99, 10, c.from);
        const BOOL changed = panel->OnScroll(TRUE, c.code, c.position);
        EXPECT_EQ(panel->GetScrollPos(TRUE), c.expected) << "from " << c.from << " code " << c.code;
        EXPECT_EQ(changed, c.expected != c.from) << "from " << c.from << " code " << c.code;
    }
    // The line step is the scroll speed.
    panel->ApplyAttribute(L"scrollSpeed", L"3", TRUE);
    panel->SetRecord(TRUE, 0, 99, 10, 0);
    panel->SendSwndMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0));
    EXPECT_EQ(panel->GetScrollPos(TRUE), 3);
    panel->SendSwndMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 77));
    EXPECT_EQ(panel->GetScrollPos(TRUE), 77);
}

TEST_F(ScrollTest, RangeAndPositionSettersClampToTheLastPage) {
    window_test::TestContainer host(200, 200);
    RecordPanel* panel = AddPanel(host, 100, 112);
    panel->SetRecord(TRUE, 0, 99, 10, 0);
    EXPECT_TRUE(panel->SetScrollPos(TRUE, 500, FALSE));
    EXPECT_EQ(panel->GetScrollPos(TRUE), 90);
    EXPECT_TRUE(panel->SetScrollPos(TRUE, -3, FALSE));
    EXPECT_EQ(panel->GetScrollPos(TRUE), 0);
    panel->SetScrollPos(TRUE, 80, FALSE);
    EXPECT_TRUE(panel->SetScrollRange(TRUE, 0, 49, FALSE));
    EXPECT_EQ(panel->GetScrollPos(TRUE), 40);
    // A page larger than the range leaves the position at the minimum.
    panel->SetRecord(TRUE, 5, 20, 50, 12);
    panel->SetScrollRange(TRUE, 5, 20, FALSE);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 5);
}

TEST_F(ScrollTest, HoldingAnArrowRepeatsAfterHalfASecondThenEveryFiftyMilliseconds) {
    window_test::TestContainer host(200, 200, TimerHost());
    RecordPanel* panel = AddPanel(host, 100, 112);
    panel->ShowScrollBar(LOOM::SSB_VERT, TRUE);
    panel->SetRecord(TRUE, 0, 999, 10, 0);
    NcPress(panel, 94, 105);  // the down arrow
    EXPECT_EQ(panel->GetScrollPos(TRUE), 10);
    Advance(540);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 10);
    Advance(10);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 20);
    Advance(100);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 40);
    NcRelease(panel, 94, 105);
    Advance(200);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 40);
    EXPECT_EQ(host.GetSwndCapture(), 0u);
}

TEST_F(ScrollTest, HoldingAPageAreaRepeatsUntilTheEndOfTheRange) {
    window_test::TestContainer host(200, 200, TimerHost());
    RecordPanel* panel = AddPanel(host, 100, 112);
    panel->ShowScrollBar(LOOM::SSB_VERT, TRUE);
    panel->SetRecord(TRUE, 0, 99, 10, 0);
    NcPress(panel, 94, 90);  // below the thumb
    EXPECT_EQ(panel->GetScrollPos(TRUE), 10);
    Advance(2000);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 90);
    NcRelease(panel, 94, 90);
}

TEST_F(ScrollTest, ADisabledBarTakesNoPress) {
    window_test::TestContainer host(200, 200, TimerHost());
    RecordPanel* panel = AddPanel(host, 100, 112);
    panel->ShowScrollBar(LOOM::SSB_VERT, TRUE);
    panel->SetRecord(TRUE, 0, 99, 10, 0);
    panel->EnableScrollBar(LOOM::SSB_VERT, FALSE);
    NcPress(panel, 94, 105);
    Advance(600);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 0);
    EXPECT_EQ(host.GetSwndCapture(), 0u);
}

TEST_F(ScrollTest, DraggingTheThumbTracksThenSetsThePosition) {
    for (int min : {0, 10}) {
        SCOPED_TRACE(min);
        window_test::TestContainer host(200, 200);
        RecordPanel* panel = AddPanel(host, 100, 112);
        panel->ShowScrollBar(LOOM::SSB_VERT, TRUE);
        // Thumb 18 pixels on a rail of 88: 70 pixels of travel for 90 positions.
        panel->SetRecord(TRUE, min, min + 99, 10, min);
        NcPress(panel, 94, 20);
        EXPECT_TRUE(panel->IsNonClientPoint(POINT{50, 50}));  // the drag keeps the pointer
        NcMove(panel, 94, 55);  // 35 pixels down: half the travel
        EXPECT_EQ(panel->GetScrollInfo(TRUE).nTrackPos, min + 45);
        EXPECT_EQ(panel->GetScrollPos(TRUE), min + 45);
        EXPECT_EQ(panel->GetSbPartRect(TRUE, LOOM::kSbThumb).top, 47);
        // Far beyond the rail: the thumb stops at its end, the position at the last page.
        NcMove(panel, 94, 400);
        EXPECT_EQ(panel->GetScrollInfo(TRUE).nTrackPos, min + 90);
        RECT thumb = panel->GetSbPartRect(TRUE, LOOM::kSbThumb);
        EXPECT_EQ(thumb.bottom, 100);
        NcMove(panel, 94, -300);
        EXPECT_EQ(panel->GetScrollInfo(TRUE).nTrackPos, min);
        EXPECT_EQ(panel->GetSbPartRect(TRUE, LOOM::kSbThumb).top, 12);
        NcMove(panel, 94, 400);
        NcRelease(panel, 94, 400);
        EXPECT_EQ(panel->GetScrollPos(TRUE), min + 90);
        EXPECT_EQ(panel->GetScrollInfo(TRUE).nTrackPos, -1);
        EXPECT_FALSE(panel->IsNonClientPoint(POINT{50, 50}));
        EXPECT_EQ(host.GetSwndCapture(), 0u);
    }
}

TEST_F(ScrollTest, HidingThePanelEndsAThumbDrag) {
    window_test::TestContainer host(200, 200);
    RecordPanel* panel = AddPanel(host, 100, 112);
    panel->ShowScrollBar(LOOM::SSB_VERT, TRUE);
    panel->SetRecord(TRUE, 0, 99, 10, 0);
    NcPress(panel, 94, 20);
    NcMove(panel, 94, 55);
    panel->SetVisible(FALSE);
    EXPECT_EQ(panel->GetScrollInfo(TRUE).nTrackPos, -1);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 45);
    EXPECT_FALSE(panel->IsNonClientPoint(POINT{50, 50}));
    NcMove(panel, 94, 90);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 45);
}

TEST_F(ScrollTest, WheelNotchesThePanelCannotUseGoToItsParent) {
    window_test::TestContainer host(300, 300);
    Load(host, R"(<window><scrollview name="outer" pos="0,0,200,200" viewSize="200,1000" sbWid="12"/></window>)");
    auto* outer = Find<LOOM::SPanel>(host, L"outer");
    ASSERT_NE(outer, nullptr);
    auto* inner = new RecordPanel;
    outer->InsertChild(inner);
    inner->SetRecord(TRUE, 0, 99, 10, 80);
    // Down three notches: the first moves the inner panel to its end, two go to the outer one.
    inner->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-360)), MAKELPARAM(50, 50));
    EXPECT_EQ(inner->GetScrollPos(TRUE), 90);
    EXPECT_EQ(outer->GetScrollPos(TRUE), 20);
    // At the end all three go on.
    inner->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-360)), MAKELPARAM(50, 50));
    EXPECT_EQ(outer->GetScrollPos(TRUE), 50);
    // Half a notch waits for the other half.
    inner->SetRecord(TRUE, 0, 99, 10, 50);
    inner->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 60), MAKELPARAM(50, 50));
    EXPECT_EQ(inner->GetScrollPos(TRUE), 50);
    inner->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 60), MAKELPARAM(50, 50));
    EXPECT_EQ(inner->GetScrollPos(TRUE), 40);
}

TEST_F(ScrollTest, TheBarSkinMustBeAScrollBarSkin) {
    window_test::TestContainer host(200, 200);
    RecordPanel* panel = AddPanel(host, 100, 112);
    LOOM::ISkinObj* before = panel->GetScrollBarSkin();
    ASSERT_NE(before, nullptr);  // the system skin
    EXPECT_EQ(panel->ApplyAttribute(L"sbSkin", L"btn", FALSE), E_FAIL);
    EXPECT_EQ(panel->ApplyAttribute(L"sbSkin", L"no.such.skin", FALSE), E_FAIL);
    EXPECT_EQ(panel->GetScrollBarSkin(), before);
    EXPECT_EQ(panel->ApplyAttribute(L"sbSkin", L"_skin.sys.scrollbar", FALSE), S_OK);
    // Without "sbWid" the bar is as thick as the skin's cell.
    window_test::TestContainer other(200, 200);
    Load(other, R"(<window><div name="plain" pos="0,0,100,100"/></window>)");
    EXPECT_EQ(Find<LOOM::SPanel>(other, L"plain")->GetScrollBarWidth(), 12);
}

}  // namespace
}  // namespace scroll_test
