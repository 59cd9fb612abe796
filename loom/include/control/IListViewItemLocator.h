// Where the rows of a list view lie: the height of each item, the position of an item and the
// item at a position, all in pixels at the locator's scale. A line is an item's height plus
// the divider below it.
#pragma once

#include "ILvAdapter.h"

namespace LOOM {

struct IListViewItemLocator : public IObjRef {
    virtual void SetAdapter(ILvAdapter* adapter) = 0;
    virtual void Rebuild() = 0;
    virtual bool HasFixedHeight() = 0;
    virtual int GetItemHeight(int index) = 0;
    virtual void SetItemHeight(int index, int height) = 0;
    virtual int GetTotalHeight() = 0;
    virtual int ItemToPosition(int index) = 0;
    // -1 when no item lies there.
    virtual int PositionToItem(int position) = 0;
    virtual int GetLineSize() = 0;
    virtual int GetDividerSize() = 0;
    virtual void SetScale(int scale) = 0;
    virtual ~IListViewItemLocator() = default;
};

// How many of the adapter's items a locator with that line size can place: the total height
// of a list must fit the scroll range, however many items an adapter reports.
int LocatableItemCount(ILvAdapter* adapter, int lineSize, bool fixedHeight);

}  // namespace LOOM
