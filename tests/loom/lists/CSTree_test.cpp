// The general tree: inserting in place, walking depth-first, removing branches, and freeing
// trees far deeper than the call stack.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CSTree.h"

namespace {

using namespace LOOM;

class CountingTree : public CSTree<int> {
public:
    ~CountingTree() override { DeleteAll(); }
    void OnNodeFree(int&) override { ++freed; }
    int freed = 0;
};

std::string DepthFirst(const CSTree<int>& tree) {
    std::string out;
    for (HSTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextItem(item)) out += std::to_string(tree.GetItemRef(item));
    return out;
}

TEST(CSTree, InsertsInPlaceAndWalksDepthFirst) {
    CountingTree tree;
    HSTREEITEM one = tree.InsertItem(1);
    HSTREEITEM three = tree.InsertItem(3);
    HSTREEITEM two = tree.InsertItem(2, STVI_ROOT, one);
    tree.InsertItem(4, one);
    tree.InsertItem(0, STVI_ROOT, STVI_FIRST);
    tree.InsertItem(6, two);
    tree.InsertItem(5, two, STVI_FIRST);
    tree.InsertLast(CSTree<int>::ToNode(three), 7);
    tree.InsertFirst(nullptr, 9);
    EXPECT_EQ(DepthFirst(tree), "901425637");
    // A sibling of another parent, or no node at all, inserts nothing.
    EXPECT_EQ(tree.InsertItem(8, one, two), 0u);
    EXPECT_EQ(tree.InsertItem(8, 0), 0u);
    EXPECT_EQ(DepthFirst(tree), "901425637");
    EXPECT_EQ(tree.GetNextItemSkippingChildren(two), three);
    EXPECT_EQ(tree.GetParentItem(one), 0u);
    EXPECT_EQ(tree.GetChildItem(STVI_ROOT, FALSE), three);
    EXPECT_TRUE(tree.IsItemOfTree(tree.GetChildItem(two)));
    CountingTree other;
    EXPECT_FALSE(tree.IsItemOfTree(other.InsertItem(1)));

    tree.RemoveItem(two);
    EXPECT_EQ(tree.freed, 3);
    EXPECT_EQ(DepthFirst(tree), "901437");
    EXPECT_EQ(tree.GetNextSiblingItem(one), three);
    EXPECT_EQ(tree.GetPrevSiblingItem(three), one);
    tree.DeleteAll();
    EXPECT_EQ(tree.freed, 9);
    EXPECT_EQ(tree.GetRootItem(), 0u);
    EXPECT_EQ(tree.GetFirstRoot(), nullptr);
    EXPECT_EQ(tree.GetLastRoot(), nullptr);
}

// Every value is held by the tree's node alone: removing branches in any order (early nodes
// first, so later ones take their places in the tree's table) keeps the rest reachable, and
// the tree's end lets go of every value still held, each once.
TEST(CSTree, OwnsEveryNodeAndValueThroughRemovalsInAnyOrder) {
    auto token = std::make_shared<int>(7);
    {
        CSTree<std::shared_ptr<int>> tree;
        std::vector<HSTREEITEM> tops;
        for (int i = 0; i < 10; ++i) {
            tops.push_back(tree.InsertItem(token));
            tree.InsertItem(token, tops.back());
            tree.InsertItem(token, tops.back());
        }
        EXPECT_EQ(token.use_count(), 31);
        tree.RemoveItem(tops[0]);
        tree.RemoveItem(tree.GetChildItem(tops[9], FALSE));
        tree.RemoveItem(tops[4]);
        EXPECT_EQ(token.use_count(), 1 + 30 - 3 - 1 - 3);
        tree.InsertItem(token, tops[5]);
        int reachable = 0;
        for (HSTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextItem(item)) {
            if (tree.GetItemRef(item) == token) ++reachable;
        }
        EXPECT_EQ(reachable, 24);
        EXPECT_EQ(token.use_count(), 25);
    }
    EXPECT_EQ(token.use_count(), 1);
}

// A value that cannot be copied is moved into its node.
TEST(CSTree, HoldsMoveOnlyValues) {
    CSTree<std::unique_ptr<int>> tree;
    HSTREEITEM top = tree.InsertItem(std::make_unique<int>(1));
    HSTREEITEM child = tree.InsertItem(std::make_unique<int>(2), top);
    EXPECT_EQ(*tree.GetItemRef(top), 1);
    EXPECT_EQ(*tree.GetItemRef(child), 2);
}

TEST(CSTree, FreesATreeDeeperThanTheStack) {
    constexpr int kDepth = 1000000;
    CountingTree tree;
    HSTREEITEM parent = STVI_ROOT;
    for (int i = 0; i < kDepth; ++i) parent = tree.InsertItem(i, parent);
    tree.InsertItem(-1, tree.GetRootItem());  // a second branch beside the deep one
    int depth = 0;
    for (HSTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextItem(item)) ++depth;
    EXPECT_EQ(depth, kDepth + 1);
    tree.RemoveItem(tree.GetChildItem(tree.GetRootItem()));
    EXPECT_EQ(tree.freed, kDepth - 1);
    tree.DeleteAll();
    EXPECT_EQ(tree.freed, kDepth + 1);
}

}  // namespace
