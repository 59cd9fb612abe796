// The multi-column list view: a header is required, each row's column windows lie under
// their headings and follow hiding, resizing and reordering without the adapter, sorting on a
// heading click, horizontal scrolling of header and rows together, and its look.
#include <string>
#include <utility>
#include <vector>

#include "LvAdatperImpl.h"
#include "control/HeaderEvents.h"
#include "control/IColumnAdapter.h"
#include "control/ListViewEvents.h"
#include "control/SItemPanel.h"
#include "control/SMCListView.h"
#include "control_fixture.h"
#include "lists_support.h"
#include "reference_image.h"

namespace control_test {
namespace {

using namespace LOOM;
using lists_test::Mouse;
using lists_test::On;

// Twelve generated rows for the view, with counters the tests read back: filled rises on each
// GetView call and sorted lists the columns passed to OnSort. A test flips visible directly, so
// the view has to be told with ReloadData before the change can show.
class ColumnAdapter : public TObjRefImpl<LvAdatperImpl<IColumnAdapter>> {
public:
    int GetCount() override { return 12; }
    void GetView(int position, SWindow* item, pugi::xml_node itemTemplate) override {
        ++filled;
        // A panel without children is new and gets its colour and cells once. A panel handed in
        // again keeps its cells and only has its texts rewritten; without this check it would gain
        // a second set of cells.
        if (item->GetChildCount() == 0) {
            item->ApplyAttribute(L"colorSelected", L"#CCE0FF", TRUE);
            item->CreateChildrenFromXml(itemTemplate);
        }
        // Position 3 gives "file3", "30 kB" and "text"; even positions end in "image".
        const std::wstring texts[] = {L"file" + std::to_wstring(position), std::to_wstring(position * 10) + L" kB",
                                      position % 2 ? L"text" : L"image"};
        for (int c = 0; c < 3; ++c) {
            // Cells are found by name, so the names in kNames and in the template of kView must
            // stay the same. A cell that is not found is skipped.
            if (SWindow* cell = item->FindChildByName(kNames[c])) cell->SetWindowText(texts[c].c_str());
        }
    }
    TStringT<wchar_t> GetColumnName(int column) override { return column >= 0 && column < 3 ? kNames[column] : L""; }
    // Columns outside 0 to 2 count as visible, and the range tests come first so that visible is
    // not read out of bounds.
    bool IsColumnVisible(int column) override { return column < 0 || column >= 3 || visible[column]; }
    bool OnSort(int column, UINT* flags, int count) override {
        sorted.push_back(column);
        // The flags are input as well as output: the clicked column goes from 0 to 1, then
        // alternates between 2 and 1, and the other columns fall back to 0. No row is reordered
        // here.
        for (int c = 0; c < count; ++c) flags[c] = c == column ? (flags[c] == 1 ? 2 : 1) : 0;
        return true;
    }
    static constexpr const wchar_t* kNames[3] = {L"name", L"size", L"kind"};
    bool visible[3] = {true, true, true};
    int filled = 0;
    std::vector<int> sorted;
};

// The pixel numbers in the tests come from these sizes: headings of 60, 50 and 70 px start at 0,
// 60 and 110 and total 180, below them rows of 20 px.
const char kView[] = R"(<root><mclistview name="mc" pos="0,0,-0,-0" headerHeight="20">
    <header name="hd"><items><item width="60">Name</item><item width="50">Size</item><item width="70">Kind</item></items></header>
    <template itemHeight="20"><text name="name" valign="middle"/><text name="size" valign="middle"/><text name="kind" valign="middle"/></template>
  </mclistview></root>)";

// Loads kView and holds one reference to the adapter. The destructor body runs before host is
// destroyed, so the window tree still exists when that reference is given up.
struct ViewFixture {
    explicit ViewFixture(int width = 200, int height = 120) : host(width, height) {
        ControlTest::Load(host, kView);
        view = host.Root()->FindChildByName2<SMCListView>(L"mc");
        // Made even when the view was not found, so that the destructor has an object to release.
        adapter = new ColumnAdapter;
        if (view) view->SetAdapter(adapter);
    }
    ~ViewFixture() { adapter->Release(); }
    // Left edge of a row's column window, -1 when hidden.
    int ColumnLeft(int row, const wchar_t* name) const {
        // The result is also -1 when the row has no panel or the panel has no such cell. Otherwise
        // it is measured from the panel's own left edge, so scrolling both sideways together does
        // not alter it.
        SItemPanel* panel = view->FindItemPanel(row);
        SWindow* cell = panel ? panel->FindChildByName(name) : nullptr;
        if (!cell || !cell->IsVisible(FALSE)) return -1;
        return cell->GetWindowRect().left - panel->GetWindowRect().left;
    }
    window_test::TestContainer host;
    SMCListView* view = nullptr;
    ColumnAdapter* adapter;
};

TEST_F(ControlTest, MCListViewNeedsAHeaderAndPlacesColumnsUnderIt) {
    window_test::TestContainer bare(200, 100);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<root><mclistview name="mc" pos="0,0,-0,-0"><template itemHeight="20"/></mclistview></root>)"));
    bare.Root()->CreateChildrenFromXml(doc.first_child());
    auto* headless = bare.Root()->FindChildByName2<SMCListView>(L"mc");
    ASSERT_NE(headless, nullptr);
    // Called directly on the element because the load through the root does not hand back this
    // control's own result.
    EXPECT_FALSE(headless->CreateChildrenFromXml(doc.first_child().first_child()));

    ViewFixture f;
    ASSERT_NE(f.view, nullptr);
    EXPECT_EQ(f.view->GetFirstVisibleItem(), 0);
    EXPECT_EQ(f.view->GetVisibleItemCount(), 5);  // 100 px below a 20 px header
    EXPECT_EQ(f.ColumnLeft(0, L"name"), 0);
    EXPECT_EQ(f.ColumnLeft(0, L"size"), 60);
    EXPECT_EQ(f.ColumnLeft(3, L"kind"), 110);
    RECT row = f.view->GetItemRect(1);
    // 20 px of header plus one row of 20 px above it.
    EXPECT_EQ(row.top - f.view->GetClientArea().top, 40);
    // A row is as wide as the headings together, 180 px, not as wide as the 200 px view.
    EXPECT_EQ(row.right - row.left, 180);

    // A column the adapter hides is hidden in every row and the next one moves left.
    f.adapter->visible[1] = false;
    f.view->ReloadData();
    EXPECT_EQ(f.ColumnLeft(2, L"size"), -1);
    // Without the 50 px of "size", "kind" follows "name" at 60, and the header shrinks to 60 + 70
    // = 130.
    EXPECT_EQ(f.ColumnLeft(2, L"kind"), 60);
    EXPECT_EQ(f.view->GetHeader()->GetTotalWidth(), 130);

    // A press beside every row clears the selection with its events.
    ViewFixture wide(260, 120);
    // Selected before the handler is attached, so the list below holds only what the presses
    // cause.
    wide.view->SelectItem(2, false);
    std::vector<std::pair<int, int>> changed;
    On<EventLVSelChanged>(wide.view, [&](EventLVSelChanged* e) { changed.emplace_back(e->oldSel_, e->newSel_); });
    // The rows end at 180 in this 260 px view, so x 220 lies beside them, at the height of row 1
    // (40 to 60).
    Mouse(wide.view, WM_LBUTTONDOWN, 220, 50, MK_LBUTTON);
    Mouse(wide.view, WM_LBUTTONUP, 220, 50);
    EXPECT_EQ(wide.view->GetSel(), -1);
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{2, -1}}));
    Mouse(wide.view, WM_LBUTTONDOWN, 100, 50, MK_LBUTTON);  // row 1
    Mouse(wide.view, WM_LBUTTONUP, 100, 50);
    EXPECT_EQ(wide.view->GetSel(), 1);
}

TEST_F(ControlTest, MCListViewFollowsHeadingsWithoutTheAdapter) {
    ViewFixture f;
    ASSERT_NE(f.view, nullptr);
    SHeaderCtrl* header = f.view->GetHeader();
    int filled = f.adapter->filled;
    // Drag "Name" onto "Kind": every row's name window moves to the end.
    Mouse(header, WM_LBUTTONDOWN, 20, 10, MK_LBUTTON);
    // The drag passes over "Size" (60 to 110) and ends in "Kind" (110 to 180).
    Mouse(header, WM_MOUSEMOVE, 90, 10, MK_LBUTTON);
    Mouse(header, WM_MOUSEMOVE, 150, 10, MK_LBUTTON);
    Mouse(header, WM_LBUTTONUP, 150, 10);
    EXPECT_EQ(f.ColumnLeft(0, L"size"), 0);
    EXPECT_EQ(f.ColumnLeft(4, L"kind"), 50);
    // The order is now Size, Kind, Name, so "name" starts at 50 + 70 = 120.
    EXPECT_EQ(f.ColumnLeft(4, L"name"), 120);
    // Widening "Size" by its divider moves the columns after it.
    Mouse(header, WM_LBUTTONDOWN, 48, 10, MK_LBUTTON);
    // "Size" now covers 0 to 50, so the press at 48 took its right divider. Moving by 30 px makes
    // it 80 wide, which is where "kind" then starts.
    Mouse(header, WM_MOUSEMOVE, 78, 10, MK_LBUTTON);
    Mouse(header, WM_LBUTTONUP, 78, 10);
    EXPECT_EQ(f.ColumnLeft(1, L"kind"), 80);
    EXPECT_EQ(f.adapter->filled, filled);  // no row was filled again
}

TEST_F(ControlTest, MCListViewSortsOnAHeadingClick) {
    ViewFixture f;
    ASSERT_NE(f.view, nullptr);
    SHeaderCtrl* header = f.view->GetHeader();
    Mouse(header, WM_LBUTTONDOWN, 80, 10, MK_LBUTTON);  // "Size", column 1
    Mouse(header, WM_LBUTTONUP, 80, 10);
    Mouse(header, WM_LBUTTONDOWN, 80, 10, MK_LBUTTON);
    Mouse(header, WM_LBUTTONUP, 80, 10);
    EXPECT_EQ(f.adapter->sorted, (std::vector<int>{1, 1}));
    HeaderItem item;
    // The mask names the field that GetItem is to fill in.
    item.mask = SHDI_SORTFLAG;
    header->GetItem(1, &item);
    // OnSort writes 2 only where it finds 1, so the flag from the first click must have been kept
    // for the second.
    EXPECT_EQ(item.sortFlag, 2);
    header->GetItem(0, &item);
    EXPECT_EQ(item.sortFlag, 0);
}

TEST_F(ControlTest, MCListViewScrollsHeaderAndRowsTogether) {
    ViewFixture f(150, 120);  // narrower than the 180 px of headings
    ASSERT_NE(f.view, nullptr);
    // Twelve rows of 20 px need 240 px, more than the 120 px host, so both bars show.
    EXPECT_TRUE(f.view->HasScrollBar(FALSE));
    EXPECT_TRUE(f.view->HasScrollBar(TRUE));
    // 25 stays below the 30 px or more by which the headings exceed the view, so the position is
    // not cut short.
    f.view->SetScrollPos(FALSE, 25, TRUE);
    RECT client = f.view->GetClientArea();
    EXPECT_EQ(f.view->GetHeader()->GetWindowRect().left, client.left - 25);
    EXPECT_EQ(f.view->GetItemRect(0).left, client.left - 25);
    // Scrolled down one row, the second item is first.
    f.view->SetScrollPos(TRUE, 20, TRUE);
    EXPECT_EQ(f.view->GetFirstVisibleItem(), 1);
}

TEST_F(ControlTest, MCListViewLooksLikeAReport) {
    ViewFixture f(200, 120);
    ASSERT_NE(f.view, nullptr);
    f.host.Root()->ApplyAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    f.view->SelectItem(1, false);
    // Starts from known white, so that pixels nothing paints over compare equally in each run.
    f.host.FillPixels(0xFFFFFFFF);
    f.host.PaintAll();
    std::vector<uint32_t> pixels = f.host.Pixels();
    loom_test::CompareWithReference(pixels.data(), 200, 120, std::string(HARLUNE_LISTS_REFERENCE_DIR) + "/mclistview.png");
}

}  // namespace
}  // namespace control_test
