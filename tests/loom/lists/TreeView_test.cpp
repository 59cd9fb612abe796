// The adapter tree view: rows only for what is in view, expanding and collapsing through the
// adapter, selection with its events and veto, keys, clicks and double clicks on rows, and
// panels reused when the view scrolls.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "control/SItemPanel.h"
#include "control/STreeView.h"
#include "control_fixture.h"
#include "lists_support.h"
#include "reference_image.h"
#include "test_tree_adapter.h"

namespace control_test {
namespace {

using namespace LOOM;
using lists_test::Mouse;
using lists_test::On;
using lists_test::TestTreeAdapter;

// A{A1, A2{A21, A22}}, B{B1 .. B9}, C with 20-pixel rows; B starts collapsed.
struct TreeViewFixture {
    explicit TreeViewFixture(int height = 100) : host(200, height) {
        ControlTest::Load(host, R"(<root><treeview name="tv" pos="0,0,-0,-0" indent="16">
            <template colorSelected="#CCE0FF" colorHover="#EEF4FF">
              <text name="label" pos="4,0,-0,-0" valign="middle"/></template></treeview></root>)");
        view = host.Root()->FindChildByName2<STreeView>(L"tv");
        adapter = new TestTreeAdapter;
        HSTREEITEM a = adapter->Add(L"A");
        adapter->Add(L"A1", a);
        HSTREEITEM a2 = adapter->Add(L"A2", a);
        adapter->Add(L"A21", a2);
        adapter->Add(L"A22", a2);
        HSTREEITEM b = adapter->Add(L"B", STVI_ROOT, false);
        for (int i = 1; i <= 9; ++i) adapter->Add((L"B" + std::to_wstring(i)).c_str(), b);
        adapter->Add(L"C");
        if (view) view->SetAdapter(adapter);
    }
    ~TreeViewFixture() { adapter->Release(); }
    std::wstring Rows() const {
        std::wstring out;
        for (HSTREEITEM item : view->GetVisibleRows()) out += (out.empty() ? L"" : L",") + adapter->Text(item);
        return out;
    }
    HSTREEITEM Item(const wchar_t* text) const { return adapter->Find(text); }
    window_test::TestContainer host;
    STreeView* view = nullptr;
    TestTreeAdapter* adapter;
};

TEST_F(ControlTest, TreeViewShowsOnlyTheRowsInView) {
    TreeViewFixture f;
    ASSERT_NE(f.view, nullptr);
    EXPECT_EQ(f.Rows(), L"A,A1,A2,A21,A22");
    // Rows in view are measured (20); the others keep the default height until shown.
    EXPECT_EQ(f.view->GetLocator()->GetTotalHeight(), 5 * 20 + 2 * 50);
    // The rows are indented by depth.
    RECT rect;
    ASSERT_TRUE(f.view->GetItemRect(f.Item(L"A21"), &rect));
    EXPECT_EQ(rect.left, f.view->GetClientArea().left + 32);
    EXPECT_EQ(rect.top, 60);
    // Expanding B through the adapter lengthens the view; collapsing A moves B up.
    f.adapter->ExpandItem(f.Item(L"B"), TVC_EXPAND);
    EXPECT_EQ(f.view->GetLocator()->GetTotalHeight(), 5 * 20 + 11 * 50);
    EXPECT_TRUE(f.view->HasScrollBar(TRUE));
    f.adapter->ExpandItem(f.Item(L"A"), TVC_COLLAPSE);
    EXPECT_EQ(f.Rows(), L"A,B,B1,B2,B3");
    EXPECT_EQ(f.view->GetLocator()->ItemToPosition(f.Item(L"B")), 20);
}

TEST_F(ControlTest, TreeViewScrollingReusesPanels) {
    TreeViewFixture f;
    ASSERT_NE(f.view, nullptr);
    f.adapter->ExpandItem(f.Item(L"B"), TVC_EXPAND);
    SItemPanel* a2 = f.view->FindItemPanel(f.Item(L"A2"));
    ASSERT_NE(a2, nullptr);
    f.adapter->filled.clear();
    f.view->SetScrollPos(TRUE, 20, TRUE);
    EXPECT_EQ(f.Rows(), L"A1,A2,A21,A22,B");
    EXPECT_EQ(f.view->FindItemPanel(f.Item(L"A2")), a2);  // the same panel, still showing A2
    EXPECT_EQ(f.view->FindItemPanel(f.Item(L"A")), nullptr);
    // No panel shows two rows.
    std::vector<SItemPanel*> panels;
    for (HSTREEITEM item : f.view->GetVisibleRows()) panels.push_back(f.view->FindItemPanel(item));
    std::sort(panels.begin(), panels.end());
    EXPECT_EQ(std::unique(panels.begin(), panels.end()), panels.end());
    // Only rows that are shown are filled.
    std::vector<HSTREEITEM> rows = f.view->GetVisibleRows();
    ASSERT_FALSE(f.adapter->filled.empty());
    for (HSTREEITEM item : f.adapter->filled) EXPECT_NE(std::find(rows.begin(), rows.end(), item), rows.end());
}

TEST_F(ControlTest, TreeViewSelectionEventsKeysAndVeto) {
    TreeViewFixture f;
    ASSERT_NE(f.view, nullptr);
    std::vector<std::pair<HSTREEITEM, HSTREEITEM>> changed;
    bool veto = false;
    On<EventTVSelChanging>(f.view, [&](EventTVSelChanging* e) { e->cancel_ = veto; });
    On<EventTVSelChanged>(f.view, [&](EventTVSelChanged* e) { changed.emplace_back(e->oldSel_, e->newSel_); });
    EXPECT_TRUE(f.view->SelectItem(f.Item(L"A1")));
    EXPECT_TRUE(f.view->SelectItem(f.Item(L"C")));
    EXPECT_EQ(changed, (std::vector<std::pair<HSTREEITEM, HSTREEITEM>>{{0, f.Item(L"A1")}, {f.Item(L"A1"), f.Item(L"C")}}));
    veto = true;
    EXPECT_FALSE(f.view->SelectItem(f.Item(L"A")));
    EXPECT_EQ(f.view->GetSelectedItem(), f.Item(L"C"));
    veto = false;

    // Keys select without events: up, right expands, right again steps in, left collapses.
    struct Step {
        UINT key;
        const wchar_t* selected;
    } steps[] = {{VK_UP, L"B"}, {VK_RIGHT, L"B"}, {VK_RIGHT, L"B1"}, {VK_UP, L"B"},
                 {VK_LEFT, L"B"}, {VK_DOWN, L"C"}, {VK_DOWN, L"C"}};
    size_t events = changed.size();
    for (const Step& s : steps) {
        f.view->SendSwndMessage(WM_KEYDOWN, s.key, 0);
        EXPECT_EQ(f.adapter->Text(f.view->GetSelectedItem()), s.selected) << s.key;
    }
    EXPECT_EQ(changed.size(), events);
    EXPECT_FALSE(f.adapter->IsItemExpanded(f.Item(L"B")));
    // Selecting by key brings the row into view.
    f.adapter->ExpandItem(f.Item(L"B"), TVC_EXPAND);
    f.view->SelectItem(f.Item(L"B"), FALSE);
    for (int i = 0; i < 9; ++i) f.view->SendSwndMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(f.adapter->Text(f.view->GetSelectedItem()), L"B9");
    EXPECT_NE(f.view->FindItemPanel(f.Item(L"B9")), nullptr);
}

TEST_F(ControlTest, TreeViewClicksSelectAndDoubleClicksToggle) {
    TreeViewFixture f;
    ASSERT_NE(f.view, nullptr);
    int changes = 0;
    On<EventTVSelChanged>(f.view, [&](EventTVSelChanged*) { ++changes; });
    Mouse(f.view, WM_LBUTTONDOWN, 100, 45, MK_LBUTTON);  // A2
    Mouse(f.view, WM_LBUTTONUP, 100, 45);
    EXPECT_EQ(f.view->GetSelectedItem(), f.Item(L"A2"));
    EXPECT_EQ(changes, 1);
    Mouse(f.view, WM_LBUTTONDBLCLK, 100, 45, MK_LBUTTON);
    Mouse(f.view, WM_LBUTTONUP, 100, 45);
    EXPECT_FALSE(f.adapter->IsItemExpanded(f.Item(L"A2")));
    EXPECT_EQ(f.Rows(), L"A,A1,A2,B,C");
    // A press below every row changes nothing.
    f.adapter->ExpandItem(f.Item(L"A"), TVC_COLLAPSE);
    EXPECT_EQ(f.Rows(), L"A,B,C");
    Mouse(f.view, WM_LBUTTONDOWN, 100, 90, MK_LBUTTON);
    Mouse(f.view, WM_LBUTTONUP, 100, 90);
    EXPECT_EQ(f.view->GetSelectedItem(), f.Item(L"A2"));
    // A second adapter replaces every row; none leaves an empty view.
    f.view->SetAdapter(nullptr);
    EXPECT_TRUE(f.view->GetVisibleRows().empty());
    EXPECT_EQ(f.view->GetSelectedItem(), 0u);
}

TEST_F(ControlTest, TreeViewLooksLikeAnIndentedList) {
    TreeViewFixture f;
    ASSERT_NE(f.view, nullptr);
    f.host.Root()->ApplyAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    f.view->SelectItem(f.Item(L"A2"));
    f.host.FillPixels(0xFFFFFFFF);
    f.host.PaintAll();
    std::vector<uint32_t> pixels = f.host.Pixels();
    loom_test::CompareWithReference(pixels.data(), 200, 100, std::string(HARLUNE_LISTS_REFERENCE_DIR) + "/treeview.png");
}

}  // namespace
}  // namespace control_test
