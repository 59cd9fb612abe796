// The list view over an adapter: rows in view only and recycled, template indexes by state,
// selection by click and keys with its events, the rows' commands, measured rows, the last
// page, changes of adapter and data, absurd counts and a million items.
#include <climits>
#include <set>
#include <string>

#include "control/SListView.h"
#include "control_fixture.h"
#include "list_adapter.h"
#include "listview_fixture.h"

namespace listview_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

class ListViewTest : public control_test::ControlTest {};

// 200 x 200; fixed rows of 40 + a 1 px divider unless the template says otherwise.
const char kFixed[] = R"(<root><listview name="lv" pos="0,0,-0,-0" dividerSize="1">
  <template itemHeight="40dp" colorHover="#00FF00" colorSelected="#0000FF">
    <text name="label" pos="4,0,@60,-0"/><button name="buy" pos="-60,8,@50,@24">Buy</button>
  </template></listview></root>)";
const char kMeasured[] = R"(<root><listview name="lv" pos="0,0,-0,-0">
  <template><text name="label" pos="0,0,-0,-0"/></template></listview></root>)";

// The adapter exists after construction but is not yet attached, so a test can set its templates,
// heights or template choice before the view first asks for them.
struct Rig {
    explicit Rig(int count, const char* xml = kFixed) {
        adapter.Attach(new RowAdapter(count));
        control_test::ControlTest::Load(host, xml);
        view = host.Root()->FindChildByName2<SListView>(L"lv");
    }
    BOOL Attach() { return view->SetAdapter(adapter); }
    // The index each visible row shows, in order.
    std::vector<int> Rows() const {
        std::vector<int> rows;
        for (int i = 0; i < view->GetVisibleItemCount(); ++i) {
            SItemPanel* panel = view->FindItemPanel(view->GetFirstVisibleItem() + i);
            // -100 marks a visible index that has no panel. It cannot be mistaken for a row index
            // or for the -1 that means no selection.
            rows.push_back(panel ? panel->GetItemIndex() : -100);
        }
        return rows;
    }
    void Key(UINT key) { view->SendSwndMessage(WM_KEYDOWN, key, 0); }
    // Messages go straight to the view, so neither focus nor hit testing in the host plays a part.
    // Only the press carries the button flag.
    void Mouse(UINT message, int x, int y) { view->SendSwndMessage(message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, At(x, y)); }
    int ScrollPos() const { return view->GetScrollPos(TRUE); }

    TestContainer host{200, 200};
    SRefPtr<RowAdapter> adapter;
    SListView* view = nullptr;
};

// Both ends are included, so Range(0, 4) has five entries.
std::vector<int> Range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(i);
    return out;
}

TEST_F(ListViewTest, OnlyRowsInViewExist) {
    Rig rig(100);
    ASSERT_NE(rig.view, nullptr);
    ASSERT_TRUE(rig.Attach());
    EXPECT_EQ(rig.Rows(), Range(0, 4));  // 5 x 41 reaches past 200
    EXPECT_EQ(rig.adapter->built, 5);
    // Each row takes 41 pixels, but no divider follows the last one, hence 4099 and not 4100.
    EXPECT_EQ(rig.view->GetItemLocator()->GetTotalHeight(), 100 * 41 - 1);
    RECT row;
    rig.view->GetItemRect(rig.view->FindItemPanel(3), row);
    // Row 3 starts at 3 * 41 = 123 and is 40 high; the divider is not part of its rectangle.
    const RECT expected{0, 123, 200, 163};
    EXPECT_TRUE(EqualRect(&row, &expected));
    EXPECT_EQ(rig.view->FindItemPanel(5), nullptr);
    EXPECT_EQ(rig.view->FindItemPanel(-1), nullptr);
    EXPECT_EQ(rig.view->FindItemPanel(100), nullptr);
}

TEST_F(ListViewTest, ScrollingRecyclesRowsAndKeepsThoseThatStay) {
    Rig rig(100);
    ASSERT_TRUE(rig.Attach());
    std::vector<SItemPanel*> before;
    for (int i = 0; i <= 4; ++i) before.push_back(rig.view->FindItemPanel(i));

    rig.adapter->filled.clear();
    rig.view->OnScroll(TRUE, SB_LINEDOWN, 0);
    EXPECT_EQ(rig.ScrollPos(), 41);
    EXPECT_EQ(rig.Rows(), Range(1, 5));
    // At position 41 the view covers 41 to 241. Row 5 starts at 205, so it comes in while row 0
    // leaves, and rows 1 to 4 must keep the very same panels.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(rig.view->FindItemPanel(i), before[i]) << "row " << i << " kept its panel";
    for (const auto& fill : rig.adapter->filled) {
        // The panel must already carry its new index, or a recycled panel would still claim the
        // row it showed before.
        EXPECT_EQ(static_cast<SItemPanel*>(fill.second)->GetItemIndex(), fill.first) << "filled for its own row";
    }
    const int panels = rig.adapter->built;

    // Many more lines: the panels that leave are handed out again, never two rows at once.
    for (int step = 0; step < 30; ++step) {
        rig.view->OnScroll(TRUE, SB_LINEDOWN, 0);
        std::set<SItemPanel*> shown;
        for (int i = 0; i < rig.view->GetVisibleItemCount(); ++i) {
            shown.insert(rig.view->FindItemPanel(rig.view->GetFirstVisibleItem() + i));
        }
        // A set drops duplicates, so its size falls short if one panel were handed to two visible
        // rows.
        ASSERT_EQ(static_cast<int>(shown.size()), rig.view->GetVisibleItemCount());
    }
    EXPECT_EQ(rig.Rows(), Range(31, 35));
    EXPECT_EQ(rig.adapter->built, panels) << "no row was built after the first line";
    // Five in view, plus at most one built before the panel that leaves can be reused.
    EXPECT_LE(panels, 6);
}

TEST_F(ListViewTest, TemplateIndexFollowsSelectionAndHover) {
    Rig rig(100);
    rig.adapter->templates = 2;
    // The choice depends on the state, so the view must know the selection before it picks a panel
    // for a row.
    rig.adapter->templateOf = [](int, DWORD state) { return (state & WndState_Check) ? 1 : 0; };
    ASSERT_TRUE(rig.Attach());
    rig.view->SelectItem(2);
    rig.Mouse(WM_MOUSEMOVE, 20, 140);  // over row 3
    // Drops the questions asked so far, leaving only those of the reload.
    rig.adapter->asked.clear();
    rig.view->ReloadData();
    // Pairs of row and state, one question per visible row. The mouse at y = 140 is over row 3,
    // which spans 123 to 163. So row 2 is asked about with the selected state, 4, and row 3 with
    // the hover state, 1.
    const std::vector<std::pair<int, DWORD>> expected{{0, 0}, {1, 0}, {2, 4}, {3, 1}, {4, 0}};
    EXPECT_EQ(rig.adapter->asked, expected);

    // The selected row's panel is the one of template 1; it waits in that template's list
    // while the row is out of view and comes back for it.
    SItemPanel* selectedPanel = rig.view->FindItemPanel(2);
    ASSERT_NE(selectedPanel, nullptr);
    EXPECT_TRUE(selectedPanel->GetState() & WndState_Check);
    for (int i = 0; i < 10; ++i) {
        rig.view->OnScroll(TRUE, SB_LINEDOWN, 0);
        // Row 2 is still in view for the first two steps. From the third on, none of the visible
        // rows, all of template 0, may borrow its panel.
        if (rig.view->GetFirstVisibleItem() <= 2) continue;
        for (int r = 0; r < rig.view->GetVisibleItemCount(); ++r) {
            EXPECT_NE(rig.view->FindItemPanel(rig.view->GetFirstVisibleItem() + r), selectedPanel);
        }
    }
    rig.view->OnScroll(TRUE, SB_TOP, 0);
    EXPECT_EQ(rig.view->FindItemPanel(2), selectedPanel);
    EXPECT_TRUE(selectedPanel->GetState() & WndState_Check);
    EXPECT_EQ(rig.view->GetSel(), 2) << "the selection survives scrolling";
}

TEST_F(ListViewTest, ClickSelectsWithEventsAndKeysWithout) {
    Rig rig(100);
    ASSERT_TRUE(rig.Attach());
    auto events = [&](int id) { return control_test::ControlTest::Count(rig.host, id); };

    // Row 1 spans 41 to 81, so y = 60 is in its middle.
    rig.Mouse(WM_LBUTTONDOWN, 20, 60);  // row 1
    rig.Mouse(WM_LBUTTONUP, 20, 60);
    EXPECT_EQ(rig.view->GetSel(), 1);
    EXPECT_EQ(events(EventLVSelChanging::EventID), 1);
    EXPECT_EQ(events(EventLVSelChanged::EventID), 1);
    EXPECT_TRUE(rig.view->FindItemPanel(1)->GetState() & WndState_Check);

    rig.Mouse(WM_LBUTTONDOWN, 20, 60);  // the same row again
    rig.Mouse(WM_LBUTTONUP, 20, 60);
    EXPECT_EQ(events(EventLVSelChanging::EventID), 1);

    rig.Key(VK_DOWN);
    EXPECT_EQ(rig.view->GetSel(), 2);
    EXPECT_FALSE(rig.view->FindItemPanel(1)->GetState() & WndState_Check);
    EXPECT_TRUE(rig.view->FindItemPanel(2)->GetState() & WndState_Check);
    rig.Key(VK_UP);
    rig.Key(VK_UP);
    rig.Key(VK_UP);  // stops at the first item
    EXPECT_EQ(rig.view->GetSel(), 0);
    rig.Key(VK_END);
    EXPECT_EQ(rig.view->GetSel(), 99);
    // The end of the content, 4099, less the view's height of 200.
    EXPECT_EQ(rig.ScrollPos(), 100 * 41 - 1 - 200);
    rig.Key(VK_DOWN);
    EXPECT_EQ(rig.view->GetSel(), 99);
    rig.Key(VK_HOME);
    EXPECT_EQ(rig.view->GetSel(), 0);
    EXPECT_EQ(rig.ScrollPos(), 0);
    rig.Key(VK_NEXT);
    // A page down, then the last row, cut at the bottom, is scrolled into view whole.
    EXPECT_EQ(rig.ScrollPos(), 10 * 41 - 200);
    EXPECT_EQ(rig.view->GetSel(), 9);
    EXPECT_EQ(events(EventLVSelChanged::EventID), 1) << "keys move the selection silently";

    // A subscriber that cancels keeps the old selection.
    const int before = rig.view->GetSel();
    Subscribe(rig.view, EventLVSelChanging::EventID, [](EventArgs* args) {
        // The view reads this flag back after the handlers have run, so setting it is enough to
        // veto the change.
        static_cast<EventLVSelChanging*>(args)->cancel_ = TRUE;
        return true;
    });
    rig.view->SelectItem(before - 1, true);
    // Still 9, and the count of changed events stays at the one from the first click.
    EXPECT_EQ(rig.view->GetSel(), before);
    EXPECT_EQ(events(EventLVSelChanged::EventID), 1);
}

TEST_F(ListViewTest, ButtonInRowGivesItsCommandAndOneFromRow) {
    // The name is copied into a string and a null name becomes an empty one, so the row's own
    // command is counted apart from the button's.
    std::vector<std::pair<int, std::wstring>> fromRows;  // outlives the rows, which report their end
    Rig rig(100);
    ASSERT_TRUE(rig.Attach());
    Subscribe(rig.view, EventOfPanel::EventID, [&](EventArgs* args) {
        auto* wrapped = static_cast<EventOfPanel*>(args);
        const wchar_t* name = wrapped->origin_->nameFrom_;
        fromRows.emplace_back(wrapped->origin_->GetID(), name ? name : L"");
        return false;
    });
    // The button starts 60 from the right edge, at x = 140, and is 50 wide, so x = 150 hits it.
    // Row 1 starts at 41, and y = 61 is 20 into it, within the button's 8 to 32.
    const int buyX = 200 - 60 + 10, buyY = 41 + 20;  // the button of row 1
    rig.Mouse(WM_MOUSEMOVE, buyX, buyY);
    rig.Mouse(WM_LBUTTONDOWN, buyX, buyY);
    rig.Mouse(WM_LBUTTONUP, buyX, buyY);
    int fromButton = 0, fromRow = 0;
    for (const auto& e : fromRows) {
        if (e.first != EventCmd::EventID) continue;
        if (e.second == L"buy") ++fromButton;
        else ++fromRow;
    }
    EXPECT_EQ(fromButton, 1);
    EXPECT_EQ(fromRow, 1);
    EXPECT_EQ(rig.view->GetSel(), 1) << "the press selected the row";
    EXPECT_EQ(rig.view->GetCaptureHandle(), 0u) << "the capture went back";
}

TEST_F(ListViewTest, MeasuredRowsGrowTheRange) {
    Rig rig(20, kMeasured);
    // Set before Attach, because the first rows are measured when the adapter is attached.
    rig.adapter->heightOf = [](int position) { return position == 0 ? 60 : 30; };
    ASSERT_TRUE(rig.Attach());
    IListViewItemLocator* locator = rig.view->GetItemLocator();
    ASSERT_FALSE(locator->HasFixedHeight());
    // One row of 60 and nineteen of 30 make 630. The scroll range's nMax is the last position, so
    // it is one less.
    EXPECT_EQ(locator->GetTotalHeight(), 20 * 30 + 30);
    EXPECT_EQ(rig.view->GetScrollInfo(TRUE).nMax, 20 * 30 + 30 - 1) << "the range follows the measured row";
    // Row 5 starts at 60 + 4 * 30 = 180, so its top 20 pixels are still in view. This template has
    // no divider size, so heights add up directly.
    EXPECT_EQ(rig.Rows(), Range(0, 5));
    RECT row;
    rig.view->GetItemRect(rig.view->FindItemPanel(1), row);
    EXPECT_EQ(row.top, 60);
    EXPECT_EQ(row.bottom, 90);
}

TEST_F(ListViewTest, LastPageStaysReachableAfterReload) {
    Rig rig(10);
    ASSERT_TRUE(rig.Attach());
    rig.view->OnScroll(TRUE, SB_BOTTOM, 0);
    // Ten rows make 10 * 41 - 1 = 409. At position 209 row 9 runs from 160 to 200 in the view, and
    // a reload must not pull that position back.
    EXPECT_EQ(rig.ScrollPos(), 409 - 200);
    rig.adapter->NotifyChanged();
    EXPECT_EQ(rig.ScrollPos(), 409 - 200);
    RECT last;
    rig.view->GetItemRect(rig.view->FindItemPanel(9), last);
    EXPECT_EQ(last.bottom, 200) << "the last row ends at the bottom of the view";
}

TEST_F(ListViewTest, AdapterChangesAndDataNotices) {
    Rig rig(100);
    ASSERT_TRUE(rig.Attach());
    EXPECT_EQ(rig.adapter->ObserverCount(), 1);
    rig.view->OnScroll(TRUE, SB_LINEDOWN, 0);
    // Taken before the invalidation. The later comparison with `destroyed` therefore also shows
    // that refilling the rows built no further panels.
    const int firstRows = rig.adapter->built;

    // Invalidation rebuilds the rows at the next paint, not before.
    rig.adapter->filled.clear();
    rig.adapter->NotifyInvalidated();
    EXPECT_TRUE(rig.adapter->filled.empty());
    rig.host.PaintAll();
    // Five rows in view, each filled once by the paint.
    EXPECT_EQ(rig.adapter->filled.size(), 5u);

    SRefPtr<RowAdapter> second;
    second.Attach(new RowAdapter(3));
    ASSERT_TRUE(rig.view->SetAdapter(second));
    EXPECT_EQ(rig.adapter->destroyed, firstRows) << "every panel made for the first adapter went";
    EXPECT_EQ(rig.adapter->ObserverCount(), 0);
    EXPECT_EQ(rig.Rows(), Range(0, 2));
    EXPECT_EQ(rig.ScrollPos(), 0);

    rig.view->SelectItem(2);
    // The count must change before the notice, since the view asks the adapter again when it is
    // told.
    second->count = 2;
    second->NotifyChanged();
    EXPECT_EQ(rig.view->GetSel(), -1) << "the data shrank below the selection";
    EXPECT_EQ(rig.Rows(), Range(0, 1));

    ASSERT_TRUE(rig.view->SetAdapter(nullptr));
    EXPECT_EQ(rig.view->GetVisibleItemCount(), 0);
    EXPECT_EQ(second->destroyed, second->built);
    // With no adapter, keys, clicks and paint must all find nothing to act on and leave the
    // selection at -1.
    rig.Key(VK_DOWN);
    rig.Mouse(WM_LBUTTONDOWN, 20, 20);
    rig.host.PaintAll();
    EXPECT_EQ(rig.view->GetSel(), -1);

    TestContainer bare(100, 100);
    control_test::ControlTest::Load(bare, R"(<root><listview name="lv" pos="0,0,-0,-0"/></root>)");
    EXPECT_FALSE(bare.Root()->FindChildByName2<SListView>(L"lv")->SetAdapter(second)) << "no template, no adapter";
}

TEST_F(ListViewTest, AbsurdCountsAndTemplates) {
    for (const char* xml : {kFixed, kMeasured}) {
        // INT_MAX rows of 41 pixels would overflow an int height, and a negative count must act as
        // an empty list.
        for (int count : {INT_MAX, -3}) {
            Rig rig(count, xml);
            rig.adapter->templateOf = [](int, DWORD) { return 7; };  // beyond the one template
            ASSERT_TRUE(rig.Attach());
            rig.Key(VK_END);
            rig.Key(VK_DOWN);
            rig.host.PaintAll();
            if (count < 0) {
                EXPECT_EQ(rig.view->GetVisibleItemCount(), 0);
                EXPECT_EQ(rig.view->GetSel(), -1);
                continue;
            }
            const int shown = rig.view->GetVisibleItemCount();
            EXPECT_GT(shown, 0);
            EXPECT_LT(shown, 20);
            // Compared with the view's own item count and not with INT_MAX, so the view is free to
            // cap the number of items. Down after End must stay on that last item.
            EXPECT_EQ(rig.view->GetSel(), rig.view->GetItemCount() - 1);
            EXPECT_NE(rig.view->FindItemPanel(rig.view->GetSel()), nullptr);
        }
    }
}

// What a jump costs is bounded by the rows in view: a few layouts of a page each (a key that
// scrolls, then brings the row it selects into view; measured rows settling the range), never
// anything that grows with the item count.
TEST_F(ListViewTest, MillionItemsCostOnlyTheRowsInView) {
    for (const char* xml : {kFixed, kMeasured}) {
        Rig rig(1000000, xml);
        ASSERT_TRUE(rig.Attach());
        // The unit for the limits below. A fixed page is 5 rows, so each jump may fill at most 30,
        // even End, which goes to item 999999.
        const size_t page = static_cast<size_t>(rig.view->GetVisibleItemCount());
        ASSERT_GT(page, 0u);
        size_t previous = rig.adapter->filled.size();
        for (UINT key : {VK_NEXT, VK_END, VK_PRIOR, VK_HOME}) {
            rig.Key(key);
            // `filled` only grows, so the difference is what this one key cost.
            EXPECT_LE(rig.adapter->filled.size() - previous, 6 * page) << "key " << key;
            previous = rig.adapter->filled.size();
        }
        rig.view->OnScroll(TRUE, SB_THUMBPOSITION, 20000000);
        // With fixed rows, 20000000 / 41 lands near row 487804, far from any row already shown.
        EXPECT_GT(rig.view->GetFirstVisibleItem(), 100000);
        EXPECT_LE(rig.adapter->filled.size() - previous, 6 * page);
        // This limit covers the whole run, not one jump: with fixed rows at most 15 panels serve
        // all five jumps.
        EXPECT_LE(static_cast<size_t>(rig.adapter->built), 3 * page) << "panels are handed out again";
    }
}

}  // namespace
}  // namespace listview_test
