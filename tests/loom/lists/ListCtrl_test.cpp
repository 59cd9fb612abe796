// The report list: its header, rows and columns, single, Ctrl, Shift and check-box selection
// with the veto, scroll bars that follow rows and columns, deleting rows, and its look.
#include <string>
#include <utility>
#include <vector>

#include "control/ListCtrlEvents.h"
#include "control/SListCtrl.h"
#include "control_fixture.h"
#include "lists_support.h"
#include "reference_image.h"

namespace control_test {
namespace {

using namespace LOOM;
using lists_test::Mouse;
using lists_test::On;

const char kList[] = R"(<root>
  <listctrl name="lc" pos="0,0,-0,-0" %s>
    <header name="hd"><items><item width="80">Name</item><item width="60">Size</item></items></header>
  </listctrl></root>)";

SListCtrl* LoadList(window_test::TestContainer& host, const char* extra = "", int rows = 8) {
    char xml[1024];
    std::snprintf(xml, sizeof xml, kList, extra);
    ControlTest::Load(host, xml);
    auto* list = host.Root()->FindChildByName2<SListCtrl>(L"lc");
    if (!list) return nullptr;
    for (int r = 0; r < rows; ++r) {
        std::wstring name = L"row " + std::to_wstring(r);
        list->InsertItem(r, name.c_str());
        list->SetSubItemText(r, 1, std::to_wstring(r * 100).c_str());
        list->SetItemData(r, 1000 + r);
    }
    return list;
}

// Which rows are selected, as a string of 0 and 1.
std::string Selected(SListCtrl* list) {
    std::string out;
    for (int r = 0; r < list->GetItemCount(); ++r) out += list->IsItemSelected(r) ? '1' : '0';
    return out;
}

int RowY(int row) { return 20 + row * 20 + 10; }

TEST_F(ControlTest, ListNeedsAHeaderAndCountsRowsOnlyWithColumns) {
    window_test::TestContainer bare(200, 100);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<root><listctrl name="lc" pos="0,0,-0,-0"><text>no header</text></listctrl></root>)"));
    bare.Root()->CreateChildrenFromXml(doc.first_child());
    auto* headless = bare.Root()->FindChildByName2<SListCtrl>(L"lc");
    ASSERT_NE(headless, nullptr);
    EXPECT_FALSE(headless->CreateChildrenFromXml(doc.first_child().first_child()));
    EXPECT_EQ(headless->GetColumnCount(), 0);
    EXPECT_EQ(headless->InsertItem(0, L"x"), -1);

    window_test::TestContainer host(200, 200);
    SListCtrl* list = LoadList(host, "", 3);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetColumnCount(), 2);
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(std::wstring(list->GetSubItemText(1, 0)), L"row 1");
    EXPECT_EQ(std::wstring(list->GetSubItemText(2, 1)), L"200");
    EXPECT_EQ(list->GetSubItemText(3, 0), nullptr);
    EXPECT_EQ(list->GetSubItemText(0, 2), nullptr);
    EXPECT_FALSE(list->SetSubItemText(-1, 0, L"x"));
    RECT header = list->GetHeader()->GetWindowRect();
    EXPECT_EQ(header.bottom - header.top, 20);
    // A column added later has an empty cell in every row; deleting it keeps the others.
    EXPECT_EQ(list->InsertColumn(0, L"Kind", 50), 0);
    EXPECT_EQ(std::wstring(list->GetSubItemText(0, 2)), L"");
    EXPECT_TRUE(list->SetSubItemText(0, 2, L"file"));
    EXPECT_TRUE(list->DeleteColumn(1));  // "Name", order 0: the other orders close up
    EXPECT_EQ(std::wstring(list->GetSubItemText(2, 0)), L"200");
    EXPECT_EQ(std::wstring(list->GetSubItemText(0, 1)), L"file");
    EXPECT_TRUE(list->DeleteColumn(0));
    EXPECT_TRUE(list->DeleteColumn(0));
    EXPECT_EQ(list->GetColumnCount(), 0);
    EXPECT_EQ(list->GetItemCount(), 0);  // the rows are still there
    EXPECT_FALSE(list->DeleteColumn(0));
}

TEST_F(ControlTest, ListSelectionWithCtrlShiftAndCheckBoxes) {
    struct Click {
        int row;
        UINT keys;
        int x;  // 0: on the text
    };
    struct Case {
        const char* extra;
        std::vector<Click> clicks;
        const char* selected;
        int anchor;
    } cases[] = {
        {"", {{3, 0, 0}, {5, 0, 0}}, "00000100", 5},
        {"", {{3, 0, 0}, {5, MK_CONTROL, 0}}, "00000100", 5},  // without multiple selection Ctrl is a plain click
        {"multiSelection=\"1\"", {{5, 0, 0}, {2, MK_SHIFT, 0}}, "00111100", 5},
        {"multiSelection=\"1\"", {{5, 0, 0}, {7, MK_SHIFT, 0}, {6, MK_SHIFT, 0}}, "00000110", 5},
        {"multiSelection=\"1\"", {{1, 0, 0}, {3, MK_CONTROL, 0}, {6, MK_CONTROL, 0}, {3, MK_CONTROL, 0}}, "01000010", 3},
        {"multiSelection=\"1\"", {{1, 0, 0}, {3, MK_CONTROL, 0}, {4, 0, 0}}, "00001000", 4},
        // A press below the rows clears the selection.
        {"multiSelection=\"1\"", {{1, 0, 0}, {3, MK_CONTROL, 0}, {20, 0, 0}}, "00000000", -1},
        // On the check box (3 px right of the first column's start at 4) a row toggles alone.
        {"checkBox=\"1\"", {{1, 0, 10}, {4, 0, 10}, {1, 0, 10}}, "00001000", 1},
        {"checkBox=\"1\"", {{1, 0, 10}, {4, 0, 0}}, "00001000", 4},
    };
    for (const Case& c : cases) {
        window_test::TestContainer host(200, 240);
        SListCtrl* list = LoadList(host, c.extra);
        ASSERT_NE(list, nullptr);
        for (const Click& k : c.clicks) {
            int y = k.row < 8 ? RowY(k.row) : 235;
            Mouse(list, WM_LBUTTONDOWN, k.x ? k.x : 60, y, MK_LBUTTON | k.keys);
            Mouse(list, WM_LBUTTONUP, k.x ? k.x : 60, y, k.keys);
        }
        EXPECT_EQ(Selected(list), c.selected) << c.extra << " case " << (&c - cases);
        EXPECT_EQ(list->GetAnchor(), c.anchor) << c.extra << " case " << (&c - cases);
    }
}

TEST_F(ControlTest, ListVetoKeepsEveryFlag) {
    window_test::TestContainer host(200, 240);
    SListCtrl* list = LoadList(host, "multiSelection=\"1\"");
    ASSERT_NE(list, nullptr);
    bool veto = false;
    std::vector<std::pair<int, int>> changed;
    On<EventLCSelChanging>(list, [&](EventLCSelChanging* e) { e->cancel_ = veto; });
    On<EventLCSelChanged>(list, [&](EventLCSelChanged* e) { changed.emplace_back(e->newSel_, e->oldSel_); });
    Mouse(list, WM_LBUTTONDOWN, 60, RowY(2), MK_LBUTTON);
    Mouse(list, WM_LBUTTONDOWN, 60, RowY(4), MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(Selected(list), "00111000");
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{2, -1}, {4, 2}}));
    veto = true;
    Mouse(list, WM_LBUTTONDOWN, 60, RowY(7), MK_LBUTTON);
    Mouse(list, WM_LBUTTONDOWN, 60, RowY(3), MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(Selected(list), "00111000");
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_EQ(list->GetAnchor(), 2);
    // A double click fires its event with the row.
    veto = false;
    std::vector<int> doubles;
    On<EventLCDbClick>(list, [&](EventLCDbClick* e) { doubles.push_back(e->row_); });
    Mouse(list, WM_LBUTTONDBLCLK, 60, RowY(6));
    Mouse(list, WM_LBUTTONDBLCLK, 60, 235);  // below the rows
    EXPECT_EQ(doubles, std::vector<int>{6});
    EXPECT_EQ(Selected(list), "00000010");
}

TEST_F(ControlTest, ListScrollBarsFollowRowsAndColumns) {
    window_test::TestContainer host(200, 120);  // list area of 100 px: five rows
    SListCtrl* list = LoadList(host, "", 4);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->HasScrollBar(TRUE));
    EXPECT_FALSE(list->HasScrollBar(FALSE));
    for (int r = 4; r < 12; ++r) list->InsertItem(r, L"more");
    EXPECT_TRUE(list->HasScrollBar(TRUE));
    EXPECT_FALSE(list->HasScrollBar(FALSE));
    list->SetScrollPos(TRUE, 1000, TRUE);
    int offset = list->GetScrollOffset().y;
    EXPECT_GT(offset, 0);
    RECT listRect = list->GetListRect();
    EXPECT_LE(offset, 12 * 20 - (listRect.bottom - listRect.top));
    // The last row ends at the list's bottom or above it.
    EXPECT_EQ(list->HitTestRow(POINT{60, listRect.bottom - 1}), 11);
    // A header wider than the view brings the horizontal bar; scrolling moves the header.
    list->InsertColumn(-1, L"Wide", 300);
    EXPECT_TRUE(list->HasScrollBar(FALSE));
    list->SetScrollPos(FALSE, 50, TRUE);
    EXPECT_EQ(list->GetScrollOffset().x, 50);
    EXPECT_EQ(list->GetHeader()->GetWindowRect().left, list->GetClientArea().left - 50);
    // Deleting every row fires one event per row and takes the bars away.
    std::vector<std::pair<int, LPARAM>> deleted;
    On<EventLCItemDeleted>(list, [&](EventLCItemDeleted* e) { deleted.emplace_back(e->row_, e->data_); });
    list->DeleteAllItems();
    EXPECT_EQ(deleted.size(), 12u);
    EXPECT_EQ(deleted[1], (std::pair<int, LPARAM>{1, 1001}));
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_FALSE(list->HasScrollBar(TRUE));
    EXPECT_EQ(list->GetScrollOffset().y, 0);
}

TEST_F(ControlTest, ListLooksLikeAReport) {
    window_test::TestContainer host(200, 120);
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    SListCtrl* list = LoadList(host, "checkBox=\"1\" hotTrack=\"1\"", 4);
    ASSERT_NE(list, nullptr);
    Mouse(list, WM_LBUTTONDOWN, 10, RowY(1), MK_LBUTTON);  // checks row 1
    Mouse(list, WM_MOUSEMOVE, 60, RowY(2));                // hovers row 2
    host.FillPixels(0xFFFFFFFF);
    host.PaintAll();
    std::vector<uint32_t> pixels = host.Pixels();
    loom_test::CompareWithReference(pixels.data(), 200, 120, std::string(HARLUNE_LISTS_REFERENCE_DIR) + "/listctrl.png");
}

}  // namespace
}  // namespace control_test
