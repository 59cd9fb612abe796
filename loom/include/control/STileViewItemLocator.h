// Where the tiles of a tile view lie: equal tiles in rows, as many columns as fit the view's
// width (at least one), item i in row i / columns and column i mod columns.
#pragma once

#include "ILvAdapter.h"
#include "IObjRef.h"
#include "SLayoutSize.h"
#include "SRefPtr.h"

namespace LOOM {

class STileViewItemLocator : public TObjRefImpl<IObjRef> {
public:
    STileViewItemLocator(const SLayoutSize& itemWidth, const SLayoutSize& itemHeight, const SLayoutSize& margin)
        : itemWidth_(itemWidth), itemHeight_(itemHeight), margin_(margin) {}

    void SetAdapter(ILvAdapter* adapter) { adapter_ = adapter; }
    void SetScale(int percent) { scale_ = percent > 0 ? percent : 100; }
    int GetScale() const { return scale_; }
    // Stores the view width in pixels; columns = width / (item width + margin), at least 1.
    void SetViewWidth(int pixels);
    int GetColumns() const { return columns_; }
    int GetMargin() const { return Px(margin_); }
    int GetItemWidth() const { return Px(itemWidth_); }
    int GetItemHeight() const { return Px(itemHeight_); }
    int GetLineHeight() const { return GetItemHeight() + GetMargin(); }

    RECT ItemRect(int index) const;
    int GetRowTop(int index) const;
    bool IsLastInRow(int index) const;
    // 0 without adapter or items.
    int TotalHeight() const;
    // The first tile of the row at a vertical position; -1 without adapter.
    int PositionToItem(int position) const;
    int ItemAbove(int index) const;
    int ItemBelow(int index) const;

private:
    int Px(const SLayoutSize& size) const {
        int pixels = size.ToPixels(scale_);
        return pixels < 0 ? 0 : pixels;
    }
    int Count() const { return adapter_ ? adapter_->GetCount() : 0; }

    int scale_ = 100;
    SLayoutSize itemWidth_;
    SLayoutSize itemHeight_;
    SLayoutSize viewWidth_;
    SLayoutSize margin_;
    int columns_ = 1;
    SRefPtr<ILvAdapter> adapter_;
};

}  // namespace LOOM
