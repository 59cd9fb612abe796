// Row geometry of a tree view, kept in the adapter's per-item integers: each item's own height
// and width, the height and width of its branch (the rows below it when it is expanded) and its
// offset inside its parent's branch. Every walk is a loop, so any depth is safe.
#pragma once

#include "IObjRef.h"
#include "SRefPtr.h"
#include "control/ITreeAdapter.h"

namespace LOOM {

struct ITreeViewItemLocator : public IObjRef {
    virtual void SetAdapter(ITreeAdapter* adapter) = 0;
    virtual void BranchChanged(HSTREEITEM item) = 0;
    virtual void BranchExpandChanged(HSTREEITEM item, BOOL wasExpanded, BOOL isExpanded) = 0;
    virtual int GetTotalHeight() const = 0;
    virtual int GetTotalWidth() const = 0;
    virtual int ItemToPosition(HSTREEITEM item) const = 0;
    virtual HSTREEITEM PositionToItem(int position) const = 0;
    virtual int GetLineSize() const = 0;
    virtual void SetItemWidth(HSTREEITEM item, int width) = 0;
    virtual int GetItemWidth(HSTREEITEM item) const = 0;
    virtual void SetItemHeight(HSTREEITEM item, int height) = 0;
    virtual int GetItemHeight(HSTREEITEM item) const = 0;
    virtual int GetItemIndent(HSTREEITEM item) const = 0;
    virtual ~ITreeViewItemLocator() = default;
};

class STreeViewItemLocator : public TObjRefImpl<ITreeViewItemLocator> {
public:
    // Indexes of the per-item integers.
    enum : int { kHeight = 0, kWidth = 1, kBranchHeight = 2, kBranchWidth = 3, kOffset = 5 };

    explicit STreeViewItemLocator(int indent = 10) : indent_(indent) {}

    void SetAdapter(ITreeAdapter* adapter) override;
    void BranchChanged(HSTREEITEM item) override;
    void BranchExpandChanged(HSTREEITEM item, BOOL wasExpanded, BOOL isExpanded) override;
    int GetTotalHeight() const override;
    int GetTotalWidth() const override;
    int ItemToPosition(HSTREEITEM item) const override;
    HSTREEITEM PositionToItem(int position) const override;
    int GetLineSize() const override { return lineSize_; }
    void SetItemWidth(HSTREEITEM item, int width) override;
    int GetItemWidth(HSTREEITEM item) const override { return Data(item, kWidth); }
    void SetItemHeight(HSTREEITEM item, int height) override;
    int GetItemHeight(HSTREEITEM item) const override { return Data(item, kHeight); }
    int GetItemIndent(HSTREEITEM item) const override;
    int GetIndent() const { return indent_; }

    // Sets the branch's own numbers from the defaults, every descendant included.
    void InitBranch(HSTREEITEM item);

private:
    int Data(HSTREEITEM item, int index) const { return adapter_ ? adapter_->GetItemData(item, index) : 0; }
    void SetData(HSTREEITEM item, int index, int value) {
        if (adapter_) adapter_->SetItemData(item, index, value);
    }
    bool IsExpanded(HSTREEITEM item) const { return item == STVI_ROOT || adapter_->IsItemExpanded(item); }
    int Occupied(HSTREEITEM item) const;
    // Adds delta to the parent's branch height and on up while the ancestors are expanded
    // (above a collapsed one nothing shows the change).
    void AddToAncestors(HSTREEITEM item, int delta);
    void UpdateSiblingOffsets(HSTREEITEM item);
    int VisibleWidth(HSTREEITEM item) const;

    SRefPtr<ITreeAdapter> adapter_;
    int lineSize_ = 50;
    int indent_;
    int defaultWidth_ = 10;
    int defaultHeight_ = 50;
};

}  // namespace LOOM
