// The tree view's row geometry: branch heights under expanding and collapsing, offsets of the
// following siblings, positions to items from either end of a branch, widths, and depth.
#include <gtest/gtest.h>

#include "control/STreeViewItemLocator.h"
#include "test_tree_adapter.h"

namespace {

using namespace LOOM;
using lists_test::TestTreeAdapter;

// A{A1, A2{A21, A22}}, B{B1}, C; every row 50 high.
struct Fixture {
    Fixture() : adapter(new TestTreeAdapter), locator(new STreeViewItemLocator(10)) {
        a = adapter->Add(L"A");
        a1 = adapter->Add(L"A1", a);
        a2 = adapter->Add(L"A2", a);
        a21 = adapter->Add(L"A21", a2);
        a22 = adapter->Add(L"A22", a2);
        b = adapter->Add(L"B");
        b1 = adapter->Add(L"B1", b);
        c = adapter->Add(L"C");
        locator->SetAdapter(adapter);
    }
    ~Fixture() {
        locator->Release();
        adapter->Release();
    }
    void Expand(HSTREEITEM item, bool expanded) {
        BOOL was = adapter->IsItemExpanded(item);
        adapter->SetItemExpanded(item, expanded);
        locator->BranchExpandChanged(item, was, expanded);
    }
    // Every item's position, or -1, in the order A A1 A2 A21 A22 B B1 C.
    std::vector<int> Positions() const {
        std::vector<int> out;
        for (HSTREEITEM item : {a, a1, a2, a21, a22, b, b1, c}) out.push_back(locator->ItemToPosition(item));
        return out;
    }
    TestTreeAdapter* adapter;
    STreeViewItemLocator* locator;
    HSTREEITEM a, a1, a2, a21, a22, b, b1, c;
};

TEST(TreeLocator, CollapsingTakesTheBranchAwayAndExpandingBringsItBack) {
    Fixture f;
    EXPECT_EQ(f.locator->GetTotalHeight(), 400);
    EXPECT_EQ(f.Positions(), (std::vector<int>{0, 50, 100, 150, 200, 250, 300, 350}));
    f.Expand(f.a2, false);
    EXPECT_EQ(f.locator->GetTotalHeight(), 300);
    EXPECT_EQ(f.Positions(), (std::vector<int>{0, 50, 100, -1, -1, 150, 200, 250}));
    // Inside a collapsed item a change moves nothing outside it.
    f.Expand(f.a, false);
    EXPECT_EQ(f.locator->GetTotalHeight(), 200);
    f.Expand(f.a2, true);
    EXPECT_EQ(f.locator->GetTotalHeight(), 200);
    f.locator->SetItemHeight(f.a21, 80);
    EXPECT_EQ(f.locator->GetTotalHeight(), 200);
    EXPECT_EQ(f.Positions(), (std::vector<int>{0, -1, -1, -1, -1, 50, 100, 150}));
    f.Expand(f.a, true);
    EXPECT_EQ(f.locator->GetTotalHeight(), 430);
    EXPECT_EQ(f.Positions(), (std::vector<int>{0, 50, 100, 150, 230, 280, 330, 380}));
    f.Expand(f.a, true);  // unchanged: nothing moves
    EXPECT_EQ(f.locator->GetTotalHeight(), 430);
    // A rebuilt branch returns to the default heights and its followers move up.
    f.locator->BranchChanged(f.a2);
    EXPECT_EQ(f.Positions(), (std::vector<int>{0, 50, 100, 150, 200, 250, 300, 350}));
}

TEST(TreeLocator, PositionsFindTheirItemsFromEitherEnd) {
    Fixture f;
    f.locator->SetItemHeight(f.b, 30);
    // Every row's first and last pixel, whichever half of a branch it lies in.
    for (HSTREEITEM item : {f.a, f.a1, f.a2, f.a21, f.a22, f.b, f.b1, f.c}) {
        int top = f.locator->ItemToPosition(item);
        int height = f.locator->GetItemHeight(item);
        EXPECT_EQ(f.locator->PositionToItem(top), item) << top;
        EXPECT_EQ(f.locator->PositionToItem(top + height - 1), item) << top + height - 1;
    }
    EXPECT_EQ(f.locator->PositionToItem(f.locator->GetTotalHeight()), 0u);
    EXPECT_EQ(f.locator->PositionToItem(-1), 0u);
}

TEST(TreeLocator, WidthsAndIndents) {
    Fixture f;
    EXPECT_EQ(f.locator->GetItemIndent(f.a21), 20);
    EXPECT_EQ(f.locator->GetItemIndent(f.c), 0);
    f.locator->SetItemWidth(f.a21, 120);
    EXPECT_EQ(f.locator->GetTotalWidth(), 150);  // 120 under two indents of 10
    f.locator->SetItemWidth(f.c, 300);
    EXPECT_EQ(f.locator->GetTotalWidth(), 300);
}

TEST(TreeLocator, DeepTreesNeedNoDeepStack) {
    constexpr int kDepth = 300000;
    auto* adapter = new TestTreeAdapter;
    HSTREEITEM parent = STVI_ROOT, deepest = 0;
    for (int i = 0; i < kDepth; ++i) parent = deepest = adapter->Add(L"x", parent);
    auto* locator = new STreeViewItemLocator(10);
    locator->SetAdapter(adapter);
    EXPECT_EQ(locator->GetTotalHeight(), kDepth * 50);
    EXPECT_EQ(locator->ItemToPosition(deepest), (kDepth - 1) * 50);
    EXPECT_EQ(locator->PositionToItem((kDepth - 1) * 50 + 10), deepest);
    locator->Release();
    adapter->Release();
}

}  // namespace
