// Split windows: the first arrangement from the panes' ideal sizes and priorities, hidden
// panes, separators dragged back and forth past the neighbours' limits and out of the window,
// and how they look.
#include "control/SSplitWnd.h"
#include "control_fixture.h"
#include "controls18_skins.h"
#include "reference_image.h"

namespace control_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

class SplitTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        PushControls18Skins();
    }
    SSplitWnd* Make(const char* xml) {
        Load(host_, xml);
        return Find<SSplitWnd>(host_, L"split");
    }
    // Left and right (or top and bottom) of each shown pane.
    static std::vector<std::pair<int, int>> Bands(SSplitWnd* split, bool columns = true) {
        std::vector<std::pair<int, int>> bands;
        for (int i = 0; i < split->GetPaneCount(); ++i) {
            SSplitPane* pane = split->GetPane(i);
            if (!pane->IsShown()) continue;
            RECT rc = pane->GetWindowRect();
            bands.push_back(columns ? std::make_pair(int(rc.left), int(rc.right)) : std::make_pair(int(rc.top), int(rc.bottom)));
        }
        return bands;
    }
    // Leaves the button down, so that a test can ask for the dragged separator in mid-drag; send
    // WM_LBUTTONUP before starting another press. The height 50 lies inside the 100-pixel host,
    // and only x varies, which suits a splitcol.
    static void Drag(SSplitWnd* split, int fromX, std::initializer_list<int> xs) {
        split->SendSwndMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(fromX, 50));
        for (int x : xs) split->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<short>(x), 50));
    }
    using Bands_t = std::vector<std::pair<int, int>>;
    TestContainer host_{400, 100};
};

// Of 400 pixels, 5 go to the separator and 300 to the ideal sizes. The remaining 95 all go to the
// pane with priority 0, making it 295 wide, while the pane with priority 1 stays at its ideal 100.
TEST_F(SplitTest, FirstArrangementGrowsToIdealsAndGivesTheRestToTheLowestPriority) {
    SSplitWnd* split = Make(R"(<root><splitcol name="split" pos="0,0,-0,-0" sepSize="5">
        <pane idealSize="100" priority="1"/>
        <button name="stray"/>
        <pane idealSize="200" priority="0"/>
      </splitcol></root>)");
    ASSERT_NE(split, nullptr);
    EXPECT_TRUE(split->IsClassName(L"splitwnd"));
    EXPECT_EQ(host_.Root()->FindChildByName(L"stray"), nullptr) << "only panes are made";
    ASSERT_EQ(split->GetPaneCount(), 2);
    EXPECT_EQ(Bands(split), (Bands_t{{0, 100}, {105, 400}}));
    EXPECT_GE(Count(host_, EventSplitPaneMoved::EventID), 2);
    // Inserting a pane that already has a place must fail without changing the list, or the same
    // pane would be laid out twice.
    EXPECT_EQ(split->InsertPane(split->GetPane(0), 0), -1) << "a pane is inserted once";
    EXPECT_EQ(split->GetPaneCount(), 2);
}

TEST_F(SplitTest, HiddenPanesTakeNoSpaceAndNoSeparator) {
    SSplitWnd* split = Make(R"(<root><splitrow name="split" pos="0,0,-0,-0" sepSize="4">
        <pane idealSize="30"/><pane idealSize="30" visible="0"/><pane idealSize="30"/>
      </splitrow></root>)");
    ASSERT_NE(split, nullptr);
    // 100 high: 30 + 4 + the rest to the last pane of the lowest priority.
    EXPECT_EQ(Bands(split, false), (Bands_t{{0, 30}, {34, 100}}));
}

// One separator is held through all the steps, and each step starts from the arrangement the
// previous one left, so their order matters. A move counts by its distance from the previous
// pointer position, not from the place of the press.
TEST_F(SplitTest, DraggingASeparatorPushesThroughTheGroupUntilEveryPaneIsAtItsMinimum) {
    SSplitWnd* split = Make(R"(<root><splitcol name="split" pos="0,0,-0,-0" sepSize="5">
        <pane idealSize="100" minSize="50"/><pane idealSize="100" minSize="50"/><pane idealSize="100" minSize="50"/>
      </splitcol></root>)");
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(Bands(split), (Bands_t{{0, 100}, {105, 205}, {210, 400}}));
    // Traced from a press at 102: moving to 52 takes 50 from the first pane and gives it to the
    // second. From -200 to -150 is 50 forward, so the first pane is back at 100 although the
    // pointer is still outside. The next 100 forward take 50 from the second pane, which reaches
    // its minimum, and 50 from the third. At the far end two minimums and two separators leave 400
    // - 100 - 10 = 290 for the first.
    struct Step {
        int x;
        Bands_t bands;
        const char* what;
    } steps[] = {
        {52, {{0, 50}, {55, 205}, {210, 400}}, "back to the first pane's minimum"},
        {-200, {{0, 50}, {55, 205}, {210, 400}}, "further back is ignored"},
        {-150, {{0, 100}, {105, 205}, {210, 400}}, "forward again from where the pointer is"},
        {-50, {{0, 200}, {205, 255}, {260, 400}}, "the second pane at its minimum pushes the third"},
        {2000, {{0, 290}, {295, 345}, {350, 400}}, "every pane after it at its minimum"},
        {3000, {{0, 290}, {295, 345}, {350, 400}}, "further forward is ignored"},
    };
    // The first separator covers 100 to 105, so 102 grabs it; the empty list means a press with no
    // move yet.
    Drag(split, 102, {});
    EXPECT_EQ(split->GetDraggedSeparator(), 0);
    for (const Step& s : steps) {
        // y 500 is far below the 100-pixel window: the drag has to follow x alone and go on
        // outside.
        split->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<short>(s.x), 500));
        EXPECT_EQ(Bands(split), s.bands) << s.what;
    }
    split->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(3000, 50));
    EXPECT_EQ(split->GetDraggedSeparator(), -1);
}

// Presses outside the separators, or on one that is fixed, must neither mark a separator as
// dragged nor move a pane during the move that follows.
TEST_F(SplitTest, PressesThatStartNoDrag) {
    SSplitWnd* split = Make(R"(<root><splitcol name="split" pos="0,0,-0,-0">
        <pane idealSize="100"/><pane idealSize="100"/></splitcol></root>)");
    ASSERT_NE(split, nullptr);
    const Bands_t before = Bands(split);
    struct Press {
        int x;
        const char* where;
    } presses[] = {{-20, "before the first pane"}, {300, "after the last pane's start"}};
    for (const Press& p : presses) {
        Drag(split, p.x, {p.x - 30});
        EXPECT_EQ(split->GetDraggedSeparator(), -1) << p.where;
        EXPECT_EQ(Bands(split), before) << p.where;
        split->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, 50));
    }
    // The same point is asked before and after the attribute changes, so the second answer can
    // come from nothing but adjustable being off. With no sepSize given the separator is 5 wide,
    // and 102 lies on it.
    EXPECT_TRUE(split->UpdateCursor(POINT{102, 50}));
    split->ApplyAttribute(L"adjustable", L"0", FALSE);
    EXPECT_FALSE(split->UpdateCursor(POINT{102, 50}));
    Drag(split, 102, {150});
    EXPECT_EQ(split->GetDraggedSeparator(), -1) << "a fixed split window";
    EXPECT_EQ(Bands(split), before);
}

// Each case pins down which rule wins when the sizes cannot add up to 400. Minimums hold even past
// the window's edge, 300 + 5 + 300 = 605; maximums hold even if space is left over, 50 + 5 + 50 =
// 105; a separator keeps its 500 pixels while the panes shrink to nothing.
TEST_F(SplitTest, PanesThatCannotFitAndPanesAddedLater) {
    struct Case {
        const char* xml;
        Bands_t bands;
        const char* what;
    } cases[] = {
        {R"(<root><splitcol name="split" pos="0,0,-0,-0"/></root>)", {}, "no panes"},
        {R"(<root><splitcol name="split" pos="0,0,-0,-0" sepSize="500"><pane idealSize="10"/><pane idealSize="10"/></splitcol></root>)",
         {{0, 0}, {500, 500}}, "separators wider than the window"},
        {R"(<root><splitcol name="split" pos="0,0,-0,-0"><pane minSize="300" idealSize="300"/><pane minSize="300" idealSize="300"/></splitcol></root>)",
         {{0, 300}, {305, 605}}, "minimums larger than the window overflow it"},
        {R"(<root><splitcol name="split" pos="0,0,-0,-0"><pane maxSize="50" idealSize="20"/><pane maxSize="50" idealSize="20"/></splitcol></root>)",
         {{0, 50}, {55, 105}}, "maximums smaller than the window leave the rest empty"},
        {R"(<root><splitcol name="split" pos="0,0,-0,-0"><pane minSize="80" maxSize="20"/></splitcol></root>)",
         {{0, 80}}, "a minimum above the maximum: the minimum holds"},
    };
    for (const Case& c : cases) {
        TestContainer host(400, 100);
        Load(host, c.xml);
        auto* split = Find<SSplitWnd>(host, L"split");
        ASSERT_NE(split, nullptr) << c.what;
        EXPECT_EQ(Bands(split), c.bands) << c.what;
        // Run after the bands are checked and without a check of its own: pressing, dragging both
        // ways and painting just have to survive each arrangement, the one without panes included.
        Drag(split, 50, {-100, 900});
        split->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(900, 50));
        host.PaintAll();
    }
    SSplitWnd* split = Make(R"(<root><splitcol name="split" pos="0,0,-0,-0"><pane idealSize="100"/></splitcol></root>)");
    ASSERT_NE(split, nullptr);
    auto* added = new SSplitPane;
    // Set before the insertion, because the new pane is arranged from it: 400 - 5 - 50 leaves 345
    // for the pane that had the whole width.
    added->idealSize_ = 50;
    EXPECT_EQ(split->InsertPane(added, 99), 1) << "an index past the end appends";
    // Gives up the test's own reference. The pane is still read through the split window below, so
    // InsertPane has to hold one itself.
    added->Release();
    EXPECT_EQ(Bands(split), (Bands_t{{0, 345}, {350, 400}})) << "the new pane gets its ideal size";
}

// The widths to expect in the picture are 120, 100 and, for the last pane, the remaining 400 - 12
// - 220 = 168.
TEST_F(SplitTest, LooksSplit) {
    Make(R"(<root><splitcol name="split" pos="0,0,-0,-0" sepSize="6" sepSkin="split.sep">
        <pane idealSize="120" colorBkgnd="#dbeafe"/><pane idealSize="100" colorBkgnd="#fef9c3"/>
        <pane idealSize="100" colorBkgnd="#dcfce7"/></splitcol></root>)");
    host_.PaintAll();
    loom_test::CompareWithReference(host_.Pixels().data(), 400, 100, HARLUNE_CONTROLS18_REFERENCE_DIR "/split.png");
}

}  // namespace
}  // namespace control_test
