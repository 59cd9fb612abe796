// Placement and measurement of the window element.
#include "window_fixture.h"

namespace window_test {
namespace {

using namespace LOOM;

// Counts the size messages a window receives.
class SizedWindow : public SWindow {
public:
    int sizes = 0;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        // Counted before passing the message on, so the base class still handles it as usual.
        if (message == WM_SIZE) ++sizes;
        return SWindow::HandleSwndMessage(message, wParam, lParam, result);
    }
};

TEST_F(WindowTest, ApplyLayoutRectPlacesOnlyWhatChanged) {
    TestContainer host(200, 200);
    auto* window = new SizedWindow();
    host.Root()->InsertChild(window);
    RECT rect{10, 10, 60, 40};
    EXPECT_TRUE(window->ApplyLayoutRect(&rect));
    EXPECT_EQ(window->sizes, 1);
    EXPECT_FALSE(window->ApplyLayoutRect(&rect));  // the same place and nothing dirty: no message
    EXPECT_EQ(window->sizes, 1);
    RECT inverted{50, 50, 20, 80};
    // The right edge 20 lies left of 50 and is raised to it, giving an empty width; the valid
    // bottom 80 is kept.
    EXPECT_TRUE(window->ApplyLayoutRect(&inverted));
    EXPECT_EQ(window->GetWindowRect().right, 50);
    EXPECT_EQ(window->GetWindowRect().bottom, 80);
}

TEST_F(WindowTest, FloatingChildrenStayOutOfTheLayout) {
    TestContainer host(200, 200);
    SWindow* laid = AddChild(host.Root(), L"laid");
    SWindow* floating = AddChild(host.Root(), L"floating");
    SWindow* hidden = AddChild(host.Root(), L"hidden");
    floating->ApplyAttribute(L"float", L"1", TRUE);
    hidden->SetVisible(FALSE);
    // This child is invisible and also has display 0, while the floating one is visible and left
    // out for floating alone.
    hidden->ApplyAttribute(L"display", L"0", TRUE);
    // Null starts the walk at the first child taking part, and a null result ends it.
    EXPECT_EQ(host.Root()->NextLayoutChild(nullptr), laid);
    EXPECT_EQ(host.Root()->NextLayoutChild(laid), nullptr);
}

TEST_F(WindowTest, MeasuringAFillingWindowMeasuresItsContent) {
    TestContainer host(200, 200);
    SWindow* window = AddChild(host.Root(), L"text");
    window->ApplyAttribute(L"font", L"face:Noto Sans,size:16", TRUE);
    window->ApplyAttribute(L"padding", L"3", TRUE);
    window->SetWindowText(L"Connect");
    ASSERT_TRUE(window->GetLayoutParam()->IsMatchParent(kLayoutBoth));
    // -1 gives no size for that direction. The window fills its parent, but the result must follow
    // the text, well below the host's 200.
    SIZE size = window->MeasureDesiredSize(-1, -1);
    EXPECT_GT(size.cx, 30);
    EXPECT_LT(size.cx, 120);
    // The font size of 16 plus a padding of 3 above and 3 below.
    EXPECT_GE(size.cy, 16 + 6);
    // Measuring must leave the layout parameters as they were, or the window would no longer fill
    // its parent at the next layout.
    EXPECT_TRUE(window->GetLayoutParam()->IsMatchParent(kLayoutBoth));
    // For a filling window, sizes that are given are returned as they are, whatever the text
    // needs.
    SIZE fixed = window->MeasureDesiredSize(150, 40);
    EXPECT_EQ(fixed.cx, 150);
    EXPECT_EQ(fixed.cy, 40);
}

}  // namespace
}  // namespace window_test
