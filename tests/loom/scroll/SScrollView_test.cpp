// The scroll view: which bars a view size needs, the origin following the bars, the events,
// automatic view sizes, and repaints while the thumb is dragged.
#include "control/SScrollView.h"

#include "scroll_fixture.h"

namespace scroll_test {
namespace {

using LOOM::SScrollView;

// Counts the forced repaints a panel asks of its container.
class CountingContainer : public window_test::TestContainer {
public:
    using TestContainer::TestContainer;
    void UpdateWindow() override {
        ++updates;
        TestContainer::UpdateWindow();
    }
    int updates = 0;
};

struct BarCase {
    int viewWidth, viewHeight;
    bool vertical, horizontal;
    UINT verticalPage, horizontalPage;
};

TEST_F(ScrollTest, TheViewSizeDecidesTheBars) {
    // Client 100 x 100, bars 12 pixels thick.
    const BarCase cases[] = {
        {100, 100, false, false, 100, 100},  // exactly as tall: no bar
        {100, 101, true, true, 88, 88},      // one pixel taller: the vertical bar leaves 88 < 100
        {80, 101, true, false, 100, 100},    // the narrower view still fits beside the bar
        {88, 101, true, false, 100, 100},
        {120, 80, false, true, 100, 100},    // room for the horizontal bar below the view
        {120, 95, true, true, 88, 88},       // the horizontal bar pushes the view under
        {100, 89, false, false, 100, 100},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewWidth << " x " << c.viewHeight);
        window_test::TestContainer host(200, 200);
        Load(host, R"(<window><scrollview name="view" pos="0,0,100,100" sbWid="12"/></window>)");
        auto* view = Find<SScrollView>(host, L"view");
        ASSERT_NE(view, nullptr);
        view->SetViewSize(c.viewWidth, c.viewHeight);
        EXPECT_EQ(view->HasScrollBar(TRUE) != 0, c.vertical);
        EXPECT_EQ(view->HasScrollBar(FALSE) != 0, c.horizontal);
        EXPECT_EQ(view->GetScrollInfo(TRUE).nPage, c.verticalPage);
        EXPECT_EQ(view->GetScrollInfo(FALSE).nPage, c.horizontalPage);
        RECT client = view->GetClientArea();
        EXPECT_EQ(client.right, c.vertical ? 88 : 100);
        EXPECT_EQ(client.bottom, c.horizontal ? 88 : 100);
    }
}

TEST_F(ScrollTest, TheOriginFollowsTheBarsAndStaysInsideTheView) {
    window_test::TestContainer host(200, 200);
    Load(host, R"(<window><scrollview name="view" pos="0,0,100,100" sbWid="12" viewSize="80,400">
        <window name="child" pos="0,0,-0,-0"/></scrollview></window>)");
    auto* view = Find<SScrollView>(host, L"view");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->HasScrollBar(TRUE));
    host.events.clear();
    EXPECT_TRUE(view->OnScroll(TRUE, SB_BOTTOM, 0));
    EXPECT_EQ(view->GetViewOrigin().y, 300);
    EXPECT_EQ(Count(host, kEventScroll), 1);
    EXPECT_EQ(Count(host, kEventOriginChanged), 1);
    // The children are laid out in the view, moved by the origin.
    EXPECT_EQ(view->FindChildByName(L"child")->GetWindowRect().top, -300);
    EXPECT_EQ(view->FindChildByName(L"child")->GetWindowRect().bottom, 100);
    // Nothing to do: no event.
    EXPECT_FALSE(view->OnScroll(TRUE, SB_LINEDOWN, 0));
    EXPECT_EQ(Count(host, kEventScroll), 1);
    // A shorter view pulls the origin back so that its end is at the bottom.
    view->SetViewSize(80, 250);
    EXPECT_EQ(view->GetViewOrigin().y, 150);
    EXPECT_EQ(view->GetScrollPos(TRUE), 150);
    EXPECT_EQ(Count(host, kEventSizeChanged), 1);
    // An origin beyond the view is held at its end.
    view->SetViewOrigin(0, 1000);
    EXPECT_EQ(view->GetViewOrigin().y, 150);
    view->SetViewOrigin(0, 20);
    EXPECT_EQ(view->GetScrollPos(TRUE), 20);
    // A view that fits needs no bar and no origin.
    view->SetViewSize(80, 90);
    EXPECT_FALSE(view->HasScrollBar(TRUE));
    EXPECT_EQ(view->GetViewOrigin().y, 0);
}

TEST_F(ScrollTest, AnAutomaticViewTakesTheSizeOfItsChildren) {
    window_test::TestContainer host(200, 200);
    Load(host, R"(<window><scrollview name="view" pos="0,0,100,100" sbWid="12" viewSize="-1,-1"
        layout="vbox"><window size="60,70"/><window size="60,70"/></scrollview></window>)");
    auto* view = Find<SScrollView>(host, L"view");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetViewSize().cy, 140);
    EXPECT_EQ(view->GetViewSize().cx, 60);
    EXPECT_TRUE(view->HasScrollBar(TRUE));
    EXPECT_FALSE(view->HasScrollBar(FALSE));
    EXPECT_EQ(view->GetScrollInfo(TRUE).nMax, 139);
}

TEST_F(ScrollTest, ADraggedThumbRepaintsTheContentAtMostEveryUpdateInterval) {
    CountingContainer host(200, 200);
    Load(host, R"(<window><scrollview name="view" pos="0,0,100,112" sbWid="12" sbArrowSize="12"
        viewSize="88,1000" updateInterval="1000000"/></window>)");
    auto* view = Find<SScrollView>(host, L"view");
    ASSERT_NE(view, nullptr);
    RECT thumb = view->GetSbPartRect(TRUE, LOOM::kSbThumb);
    const int x = (thumb.left + thumb.right) / 2, y = thumb.top + 2;
    view->SendSwndMessage(WM_NCLBUTTONDOWN, 0, MAKELPARAM(x, y));
    host.events.clear();
    for (int step = 1; step <= 5; ++step) view->SendSwndMessage(WM_NCMOUSEMOVE, 0, MAKELPARAM(x, y + 5 * step));
    // Five tracking moves: the first repaints at once, the others wait for the interval.
    EXPECT_EQ(Count(host, kEventScroll), 5);
    EXPECT_EQ(host.updates, 1);
    view->SendSwndMessage(WM_NCLBUTTONUP, 0, MAKELPARAM(x, y + 25));
    EXPECT_EQ(view->GetViewOrigin().y, view->GetScrollPos(TRUE));
    EXPECT_GT(view->GetViewOrigin().y, 0);

    // Without an interval every tracking move repaints.
    view->ApplyAttribute(L"updateInterval", L"0", FALSE);
    host.updates = 0;
    thumb = view->GetSbPartRect(TRUE, LOOM::kSbThumb);
    view->SendSwndMessage(WM_NCLBUTTONDOWN, 0, MAKELPARAM(x, thumb.top + 2));
    for (int step = 1; step <= 3; ++step) {
        view->SendSwndMessage(WM_NCMOUSEMOVE, 0, MAKELPARAM(x, thumb.top + 2 + 5 * step));
    }
    EXPECT_EQ(host.updates, 3);
    view->SendSwndMessage(WM_NCLBUTTONUP, 0, MAKELPARAM(x, thumb.top + 17));
}

}  // namespace
}  // namespace scroll_test
