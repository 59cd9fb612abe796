/*
 * Does the grid arithmetic for tiles numbered row by row from the left. SetViewWidth fixes the
 * column count, on which the other calculations rest, so it must run again when the width changes.
 */
#include "control/STileViewItemLocator.h"

#include <algorithm>

namespace LOOM {

void STileViewItemLocator::SetViewWidth(int pixels) {
    viewWidth_.Set(static_cast<float>(pixels), SLayoutSize::px);
    int step = GetItemWidth() + GetMargin();
    // A step of 110 in 350 pixels gives 3 columns. At least one column is kept even in a narrower
    // view, because the other methods divide by this count.
    columns_ = step > 0 ? std::max(1, pixels / step) : 1;
}

RECT STileViewItemLocator::ItemRect(int index) const {
    int row = index / columns_;
    int column = index % columns_;
    RECT rect;
    rect.left = (GetItemWidth() + GetMargin()) * column + GetMargin();
    rect.top = GetLineHeight() * row + GetMargin();
    rect.right = rect.left + GetItemWidth();
    rect.bottom = rect.top + GetItemHeight();
    return rect;
}

int STileViewItemLocator::GetRowTop(int index) const { return GetLineHeight() * (index / columns_); }

bool STileViewItemLocator::IsLastInRow(int index) const { return index % columns_ == columns_ - 1; }

int STileViewItemLocator::TotalHeight() const {
    int count = Count();
    if (count <= 0) return 0;
    // Rounds up to whole rows: 7 items in 3 columns give 6 / 3 + 1 = 3 rows.
    return GetMargin() + ((count - 1) / columns_ + 1) * GetLineHeight();
}

int STileViewItemLocator::PositionToItem(int position) const {
    if (!adapter_) return -1;
    int line = GetLineHeight();
    int item = line > 0 ? std::max(0, position / line * columns_) : 0;
    // Dividing before multiplying lands on a row's first item: position 130 with lines of 60 and 3
    // columns gives item 6. Past the end the result is Count(), which is no valid item.
    return std::min(item, Count());
}

int STileViewItemLocator::ItemAbove(int index) const {
    int above = index - columns_;
    return above < 0 ? index : above;
}

int STileViewItemLocator::ItemBelow(int index) const {
    int count = Count();
    // With 8 items in 3 columns, item 5 has nothing directly below it, so the result is the last
    // item, 7.
    if (index + columns_ < count) return index + columns_;
    if (index / columns_ == (count - 1) / columns_) return index;  // already in the last row
    return count - 1;
}

}  // namespace LOOM
