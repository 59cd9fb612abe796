// The item panel: state colours, the row's clicks and its one command per release, a
// disabled row, repaints through the view's dirty area, and carets and tips at the row's
// place in the view.
#include <utility>
#include <vector>

#include "control/SItemPanel.h"
#include "control_fixture.h"
#include "listview_fixture.h"

namespace listview_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

// Stands in for the item view as the row's container. It answers with a fixed rectangle and logs
// capture requests, so a test can move the row by changing `row` and needs no layout.
class Rows : public IItemContainer {
public:
    // In the host's coordinates, as the view's own rectangle is. A point in the row becomes a host
    // point by adding (20, 70).
    RECT row{20, 70, 280, 110};
    BOOL defer = TRUE;
    std::vector<int> captures;  // 1 taken, 0 given back
    void SetItemCapture(SItemPanel*, BOOL capture) override { captures.push_back(capture ? 1 : 0); }
    BOOL GetItemRect(SItemPanel*, RECT& rect) override {
        rect = row;
        return TRUE;
    }
    BOOL DefersItemRedraw() override { return defer; }
    void RequestItemRelayout(SItemPanel*) override {}
};

class ItemPanelTest : public control_test::ControlTest {};

class CaretHost : public TestContainer {
public:
    CaretHost() : TestContainer(300, 200) {}
    BOOL SetCaretPos(int x, int y) override {
        caret = POINT{x, y};
        return TRUE;
    }
    // Starts off the client area, so a caret call that never arrives cannot pass for a recorded
    // position.
    POINT caret{-1, -1};
};

// A view (a plain window at 20,30 - 280,180) showing one row built from the XML.
class PanelRig {
public:
    // The order matters: the host's XML creates the view, the subscription is in place before the
    // row exists, and only then is the row built on the view with `rows` as its container.
    explicit PanelRig(const char* rowXml) {
        control_test::ControlTest::Load(host, R"(<root><window name="view" pos="20,30,@260,@150"/></root>)");
        view = host.Root()->FindChildByName(L"view");
        // The view is a plain window, so the event that carries a row's events is registered on it
        // by hand before anything subscribes to it.
        view->GetEventSet()->RegisterEvent(EventOfPanel::EventID, L"on_event_of_panel");
        Subscribe(view, EventOfPanel::EventID, [this](EventArgs* args) {
            auto* wrapped = static_cast<EventOfPanel*>(args);
            // The wrapped event is taken apart here, and only its id and sender are kept. The
            // sender pointer is for comparison only, since the list outlives the windows. A sender
            // that is not a window is stored as null.
            fromRow.emplace_back(wrapped->origin_->GetID(), dynamic_cast<SWindow*>(wrapped->origin_->sender_));
            return false;
        });
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(rowXml));
        panel.Attach(new SItemPanel(view, doc.first_child(), &rows));
        const RECT local{0, 0, 260, 40};
        // The row is laid out from its own origin, 260 x 40, the size of `rows.row`. Its place in
        // the view comes only from the container.
        panel->Move(&local);
    }

    // A null sender matches events from any window, so Count(id) is the total and Count(id, w) the
    // part that came from w.
    int Count(int id, SWindow* sender = nullptr) const {
        int n = 0;
        for (const auto& e : fromRow) n += e.first == id && (!sender || e.second == sender);
        return n;
    }

    // First, so that it outlives the row, which reports its own destruction.
    std::vector<std::pair<int, SWindow*>> fromRow;  // the events of the row, as the view fired them
    CaretHost host;
    SWindow* view = nullptr;
    // Declared after the host and before the panel. Members are destroyed in reverse, so the panel
    // goes while its container and its view still exist.
    Rows rows;
    SRefPtr<SItemPanel> panel;
};

TEST_F(ItemPanelTest, BackgroundFollowsState) {
    const char* coloured = R"(<row colorNormal="#FFFFFF" colorHover="#00FF00" colorSelected="#0000FF">
                                <window pos="10,10,@20,@10" colorBkgnd="#FF0000"/></row>)";
    const char* plain = R"(<row colorBkgnd="#808080"/>)";
    // The expected values are COLORREFs, with red in the low byte, while the XML writes red first.
    // So the selected colour "#0000FF" is 0xFF0000 here, and the child's "#FF0000" is 0x0000FF.
    const struct {
        const char* xml;
        DWORD state;
        COLORREF expected;
    } cases[] = {
        {coloured, 0, 0xFFFFFF},
        {coloured, WndState_Hover, 0x00FF00},
        {coloured, WndState_Check, 0xFF0000},
        {coloured, WndState_Hover | WndState_Check, 0xFF0000},  // selected wins
        {plain, 0, 0x808080},                                    // no state colour: the style's
        {plain, WndState_Hover, 0x808080},
        {plain, WndState_Check, 0x800000},                       // the default selection colour
    };
    for (const auto& c : cases) {
        PanelRig rig(c.xml);
        rig.panel->ChangeItemState(c.state, 0);
        // A known black ground, so a pixel the row did not draw can be told from one it did.
        rig.host.FillPixels(0xFF000000);
        rig.panel->Draw(rig.host.Target(), &rig.rows.row);
        const std::vector<uint32_t> pixels = rig.host.Pixels();
        // Host pixel (25, 75) is (5, 5) in the row, outside the child, which starts at (10, 10).
        // The next check reads (25, 60), ten pixels above the row but still inside the view.
        EXPECT_EQ(pixels[75 * 300 + 25], PixelOf(c.expected)) << c.xml << " state " << c.state;
        EXPECT_EQ(pixels[60 * 300 + 25], 0xFF000000u) << "nothing drawn above the row";
        // The child covers (30, 80) to (50, 90) in the host, so (35, 85) is inside it. Comparing
        // the pointers is enough, because the cases store the same `coloured` pointer.
        if (c.xml == coloured) EXPECT_EQ(pixels[85 * 300 + 35], PixelOf(0x0000FF)) << "child at its place in the row";
    }
}

TEST_F(ItemPanelTest, ReleaseGivesOneCommandFromRow) {
    PanelRig rig(R"(<row><button name="buy" pos="10,5,@60,@20">Buy</button></row>)");
    SWindow* buy = rig.panel->FindChildByName(L"buy");
    ASSERT_NE(buy, nullptr);

    // Points are relative to the row. The button covers (10, 5) to (70, 25), so (20, 10) hits it.
    // The row reports its click on the press, even over a child, while commands wait for the
    // release.
    rig.panel->DoFrameEvent(WM_LBUTTONDOWN, MK_LBUTTON, At(20, 10));
    EXPECT_EQ(rig.Count(EventItemPanelClick::EventID), 1);
    EXPECT_EQ(rig.Count(EventCmd::EventID), 0);
    EXPECT_EQ(rig.rows.captures, (std::vector<int>{1})) << "the button's capture goes through the view";

    rig.panel->DoFrameEvent(WM_LBUTTONUP, 0, At(20, 10));
    EXPECT_EQ(rig.Count(EventCmd::EventID, buy), 1);
    EXPECT_EQ(rig.Count(EventCmd::EventID, rig.panel), 1);
    // The total rules out a third command from some other sender, which the two counts by sender
    // would not show.
    EXPECT_EQ(rig.Count(EventCmd::EventID), 2);
    EXPECT_EQ(rig.rows.captures, (std::vector<int>{1, 0}));

    // A press and release on the row's own background: the row's click and command only.
    rig.fromRow.clear();
    // (200, 20) is right of the button, whose right edge is 70, but inside the 260 wide row.
    rig.panel->DoFrameEvent(WM_LBUTTONDOWN, MK_LBUTTON, At(200, 20));
    rig.panel->DoFrameEvent(WM_LBUTTONUP, 0, At(200, 20));
    EXPECT_EQ(rig.Count(EventItemPanelClick::EventID), 1);
    EXPECT_EQ(rig.Count(EventCmd::EventID, rig.panel), 1);
    EXPECT_EQ(rig.Count(EventCmd::EventID, buy), 0);
}

TEST_F(ItemPanelTest, MouseEventsAndDisabledRow) {
    // Paired by index with `ids`. Hover must come before leave, or the final check that the hover
    // state is gone would have nothing to clear.
    const UINT messages[] = {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_MOUSEHOVER, WM_MOUSELEAVE};
    const int ids[] = {EventItemPanelClick::EventID, EventItemPanelDbclick::EventID, EventItemPanelRclick::EventID,
                       EventItemPanelHover::EventID, EventItemPanelLeave::EventID};
    for (const char* xml : {"<row/>", R"(<row enable="0"/>)"}) {
        PanelRig rig(xml);
        // One loop serves both rows: the disabled one must fire none of the five events and must
        // not take the hover state.
        const bool disabled = rig.panel->IsDisabled(FALSE) != FALSE;
        for (int i = 0; i < 5; ++i) {
            rig.panel->DoFrameEvent(messages[i], 0, At(5, 5));
            EXPECT_EQ(rig.Count(ids[i]), disabled ? 0 : 1) << xml << " message " << messages[i];
            if (messages[i] == WM_MOUSEHOVER) {
                EXPECT_EQ((rig.panel->GetState() & WndState_Hover) != 0, !disabled) << xml;
            }
        }
        EXPECT_EQ(rig.panel->GetState() & WndState_Hover, 0u) << "the leave took the hover away";
    }
}

TEST_F(ItemPanelTest, RepaintsThroughViewDirtyArea) {
    const struct {
        RECT row;
        // The button is at (10, 5) to (70, 25) in the row. With the row at (20, 70) that gives
        // (30, 75) to (90, 95). With the row at (20, 10) it gives (30, 15) to (90, 35), and the
        // view's top edge at 30 cuts it to (30, 30) to (90, 35).
        bool viewVisible;
        RECT expected;
    } cases[] = {
        {{20, 70, 280, 110}, true, {30, 75, 90, 95}},
        {{20, 10, 280, 50}, true, {30, 30, 90, 35}},  // clipped to the view's client area
        {{20, 70, 280, 110}, false, {0, 0, 0, 0}},    // a hidden view repaints nothing
    };
    for (const auto& c : cases) {
        PanelRig rig(R"(<row><button name="buy" pos="10,5,@60,@20">Buy</button></row>)");
        rig.rows.row = c.row;
        // Uses up the dirty area left from building the rig, so the box read below comes from what
        // follows. The row is placed before this, and the view is hidden after it, so hiding must
        // not add to the box either.
        rig.host.PaintAll();
        if (!c.viewVisible) rig.view->SetVisible(FALSE);
        rig.panel->FindChildByName(L"buy")->Invalidate();
        const RECT box = rig.host.PaintDirty();
        EXPECT_TRUE(EqualRect(&box, &c.expected)) << box.left << "," << box.top << "," << box.right << ","
                                                 << box.bottom;
    }
}

TEST_F(ItemPanelTest, CaretAndTipsAtRowPlace) {
    PanelRig rig(R"(<row tip="the row"><button name="buy" tip="buy it" pos="10,5,@60,@20">Buy</button></row>)");
    // (3, 4) in the row plus the row's origin (20, 70) is (23, 74) in the host.
    rig.panel->SetCaretPos(3, 4);
    EXPECT_EQ(rig.host.caret.x, 23);
    EXPECT_EQ(rig.host.caret.y, 74);

    WindowTipInfo info;
    // The move is in row coordinates and the query in host coordinates, but both mean one point:
    // (20, 10) plus (20, 70) is (40, 80). The tip's rectangle comes back in host coordinates too.
    rig.panel->DoFrameEvent(WM_MOUSEMOVE, 0, At(20, 10));
    ASSERT_TRUE(rig.panel->QueryTipInfo(POINT{40, 80}, &info));
    EXPECT_EQ(info.text, L"buy it");
    const RECT button{30, 75, 90, 95};
    EXPECT_TRUE(EqualRect(&info.rc, &button));

    // Past the button, at (220, 100) in the host, the row's own tip applies, and its rectangle is
    // the whole row.
    rig.panel->DoFrameEvent(WM_MOUSEMOVE, 0, At(200, 30));
    ASSERT_TRUE(rig.panel->QueryTipInfo(POINT{220, 100}, &info));
    EXPECT_EQ(info.text, L"the row");
    EXPECT_TRUE(EqualRect(&info.rc, &rig.rows.row));
    EXPECT_EQ(info.swnd, rig.panel->GetHandle());
}

}  // namespace
}  // namespace listview_test
