// The two item locators of the list view: one for rows of one fixed height, and one for rows
// the adapter measures, which keeps the heights in a two-level index (a tree of branches
// over segments of 50 items) so that positions are found without walking every item.
#pragma once

#include <vector>

#include <pugixml.hpp>

#include "CSTree.h"
#include "SLayoutSize.h"
#include "SRefPtr.h"
#include "control/IListViewItemLocator.h"

namespace LOOM {

class SListViewItemLocatorFix : public TObjRefImpl<IListViewItemLocator> {
public:
    SListViewItemLocatorFix(SLayoutSize itemHeight, SLayoutSize dividerSize);

    void SetAdapter(ILvAdapter* adapter) override { adapter_ = adapter; }
    void Rebuild() override {}
    bool HasFixedHeight() override { return true; }
    int GetItemHeight(int index) override;
    void SetItemHeight(int, int) override {}
    int GetTotalHeight() override;
    int ItemToPosition(int index) override;
    // The item that starts at a position a line boundary falls on.
    int PositionToItem(int position) override;
    int GetLineSize() override;
    int GetDividerSize() override;
    void SetScale(int scale) override { scale_ = scale; }

private:
    int Count();

    SLayoutSize itemHeight_;
    SLayoutSize dividerSize_;
    int scale_ = 100;
    SRefPtr<ILvAdapter> adapter_;
};

class SListViewItemLocatorFlex : public TObjRefImpl<IListViewItemLocator> {
public:
    // A branch of the index: the sum of its items' lines and how many items it holds; a leaf
    // also names its segment.
    struct BranchInfo {
        long long height = 0;
        int count = 0;
        int segment = -1;
    };
    using Branch = CSTree<BranchInfo>::Node;
    enum { kSegmentSize = 50 };

    SListViewItemLocatorFlex(SLayoutSize defaultHeight, SLayoutSize dividerSize);

    void SetAdapter(ILvAdapter* adapter) override;
    void Rebuild() override;
    bool HasFixedHeight() override { return false; }
    int GetItemHeight(int index) override;
    void SetItemHeight(int index, int height) override;
    int GetTotalHeight() override;
    int ItemToPosition(int index) override;
    // The item that ends at a position a line boundary falls on.
    int PositionToItem(int position) override;
    int GetLineSize() override;
    int GetDividerSize() override;
    void SetScale(int scale) override;

    // The index, for inspection: the top branch and the number of segments.
    const Branch* GetTopBranch() const { return branches_.GetFirstRoot(); }
    int GetSegmentCount() const { return static_cast<int>(segments_.size()); }

private:
    // Up to 50 items; heights stays empty while every item has the default line.
    struct ItemSegment {
        Branch* leaf = nullptr;
        int count = 0;
        std::vector<int> heights;  // line + divider of each item, -1 = the default line
    };

    void BuildBranch(Branch* parent, int count, long long span);
    long long Entry(const ItemSegment& segment, int offset);
    // Sum of the lines before the leaf.
    static long long LeafOffset(const Branch* leaf);

    SLayoutSize defaultHeight_;
    SLayoutSize dividerSize_;
    int scale_ = 100;
    CSTree<BranchInfo> branches_;
    std::vector<ItemSegment> segments_;
    SRefPtr<ILvAdapter> adapter_;
    int count_ = 0;  // the items indexed at the last rebuild
};

// The locator a row template asks for: fixed rows when its "itemHeight" is above 0, else rows
// measured by the adapter, "defHeight" (default 30dp) high until then.
SRefPtr<IListViewItemLocator> MakeListViewItemLocator(pugi::xml_node itemTemplate, SLayoutSize dividerSize);

}  // namespace LOOM
