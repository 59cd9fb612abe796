/*
 * Converts between scroll positions and tree items without adding up every row. Each item stores
 * its own size, its offset within the parent's branch and the size of its own branch, and
 * STVI_ROOT carries the totals. All items start with default sizes; when a real size or a changed
 * branch comes in, the difference goes up through the ancestors and on to the siblings below. Both
 * walks stop at a collapsed ancestor, whose hidden branch takes no room in the view.
 */
#include "control/STreeViewItemLocator.h"

#include <algorithm>
#include <vector>

namespace LOOM {

void STreeViewItemLocator::SetAdapter(ITreeAdapter* adapter) {
    adapter_ = adapter;
    if (adapter_) InitBranch(STVI_ROOT);
}

// The room an item takes in its parent's branch: a row of 20 with a branch of 60 takes 80 when
// expanded and 20 when collapsed.
int STreeViewItemLocator::Occupied(HSTREEITEM item) const {
    int height = Data(item, kHeight);
    return IsExpanded(item) ? height + Data(item, kBranchHeight) : height;
}

// Two passes without recursion: the branch in pre-order gets the default sizes, then in
// reverse (children before their parent) each parent sums its children into offsets and its
// branch height.
void STreeViewItemLocator::InitBranch(HSTREEITEM item) {
    if (!adapter_) return;
    std::vector<HSTREEITEM> order{item};
    // Goes by index because the vector grows during the walk, which could invalidate iterators.
    // Children are added after their parent, and the reverse pass relies on that.
    for (size_t i = 0; i < order.size(); ++i) {
        for (HSTREEITEM child = adapter_->GetFirstChildItem(order[i]); child; child = adapter_->GetNextSiblingItem(child))
            order.push_back(child);
    }
    for (HSTREEITEM node : order) {
        // The root has no row of its own, so it adds no height or width.
        bool root = node == STVI_ROOT;
        SetData(node, kHeight, root ? 0 : defaultHeight_);
        SetData(node, kWidth, root ? 0 : defaultWidth_);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        HSTREEITEM node = *it;
        HSTREEITEM child = adapter_->GetFirstChildItem(node);
        if (!child) {
            SetData(node, kBranchHeight, 0);
            SetData(node, kBranchWidth, 0);
            continue;
        }
        int sum = 0;
        for (; child; child = adapter_->GetNextSiblingItem(child)) {
            // Children taking 20, 60 and 20 get the offsets 0, 20 and 80, and the branch height
            // becomes 100. Their own branches are already summed, as Occupied needs.
            SetData(child, kOffset, sum);
            sum += Occupied(child);
        }
        SetData(node, kBranchHeight, sum);
        // An estimate that holds until SetItemWidth brings in measured widths.
        SetData(node, kBranchWidth, defaultWidth_ + indent_);
    }
}

void STreeViewItemLocator::AddToAncestors(HSTREEITEM item, int delta) {
    if (delta == 0 || item == STVI_ROOT) return;
    for (HSTREEITEM up = adapter_->GetParentItem(item); up; up = adapter_->GetParentItem(up)) {
        SetData(up, kBranchHeight, Data(up, kBranchHeight) + delta);
        // The collapsed ancestor itself still gets the change, so its branch height is right when
        // it opens; nothing above it is affected until then.
        if (up == STVI_ROOT || !IsExpanded(up)) break;
    }
}

void STreeViewItemLocator::UpdateSiblingOffsets(HSTREEITEM item) {
    // Each level needs this, since a taller item also makes its parent's branch taller and pushes
    // down the parent's siblings. An item at offset 20 that grows from 20 to 30 moves the next
    // from 40 to 50.
    for (HSTREEITEM node = item; node && node != STVI_ROOT; node = adapter_->GetParentItem(node)) {
        int offset = Data(node, kOffset);
        for (HSTREEITEM prev = node, next = adapter_->GetNextSiblingItem(node); next;
             prev = next, next = adapter_->GetNextSiblingItem(next)) {
            offset += Occupied(prev);
            SetData(next, kOffset, offset);
        }
        HSTREEITEM parent = adapter_->GetParentItem(node);
        if (!parent || parent == STVI_ROOT || !IsExpanded(parent)) break;
    }
}

void STreeViewItemLocator::BranchChanged(HSTREEITEM item) {
    if (!adapter_) return;
    // Taken before InitBranch overwrites the sizes; the ancestors need only the difference.
    int before = Occupied(item);
    InitBranch(item);
    int after = Occupied(item);
    if (before == after || item == STVI_ROOT) return;
    AddToAncestors(item, after - before);
    UpdateSiblingOffsets(item);
}

void STreeViewItemLocator::BranchExpandChanged(HSTREEITEM item, BOOL wasExpanded, BOOL isExpanded) {
    // The negations compare the two as truth values, so different nonzero BOOLs count as equal.
    if (!adapter_ || !wasExpanded == !isExpanded || item == STVI_ROOT) return;
    // The branch height is kept up to date while collapsed, so no new sum is needed. The item must
    // already be in its new state, because the sibling offsets are worked out from Occupied.
    int branch = Data(item, kBranchHeight);
    AddToAncestors(item, isExpanded ? branch : -branch);
    UpdateSiblingOffsets(item);
}

int STreeViewItemLocator::GetTotalHeight() const { return Data(STVI_ROOT, kBranchHeight); }

int STreeViewItemLocator::GetTotalWidth() const { return Data(STVI_ROOT, kBranchWidth); }

int STreeViewItemLocator::ItemToPosition(HSTREEITEM item) const {
    if (!adapter_ || !item || item == STVI_ROOT || !adapter_->IsItemVisible(item)) return -1;
    int position = 0;
    for (HSTREEITEM node = item; node && node != STVI_ROOT; node = adapter_->GetParentItem(node)) {
        HSTREEITEM parent = adapter_->GetParentItem(node);
        // A branch begins below its parent's own row, hence the parent's height. An item at offset
        // 20, under a parent of height 25 at offset 50 in the root, is at 20 + 25 + 50 = 95.
        position += Data(node, kOffset) + (parent && parent != STVI_ROOT ? Data(parent, kHeight) : 0);
    }
    return position;
}

HSTREEITEM STreeViewItemLocator::PositionToItem(int position) const {
    if (!adapter_ || position < 0) return 0;
    HSTREEITEM current = STVI_ROOT;
    int inside = position;  // relative to the current item's top
    for (;;) {
        // Goes down one level per round. Position 100 in a parent at offset 50 with height 25
        // leaves 50, then 25 below its row; a child at offset 20 leaves 5, which is inside that
        // child's row. Positions past the end give 0.
        if (inside >= Occupied(current)) return 0;
        int own = Data(current, kHeight);
        if (inside < own) return current == STVI_ROOT ? 0 : current;
        inside -= own;
        // Search from the nearer end of the branch.
        HSTREEITEM found = 0;
        if (inside < Data(current, kBranchHeight) / 2) {
            for (HSTREEITEM child = adapter_->GetFirstChildItem(current); child; child = adapter_->GetNextSiblingItem(child)) {
                int top = Data(child, kOffset);
                if (inside >= top && inside < top + Occupied(child)) {
                    found = child;
                    break;
                }
            }
        } else {
            for (HSTREEITEM child = adapter_->GetLastChildItem(current); child; child = adapter_->GetPrevSiblingItem(child)) {
                int top = Data(child, kOffset);
                if (inside >= top && inside < top + Occupied(child)) {
                    found = child;
                    break;
                }
            }
        }
        if (!found) return 0;
        inside -= Data(found, kOffset);
        current = found;
    }
}

void STreeViewItemLocator::SetItemHeight(HSTREEITEM item, int height) {
    if (!adapter_) return;
    int old = Data(item, kHeight);
    // The layout reports each row it places, so an unchanged height must not cost a walk through
    // the tree.
    if (old == height) return;
    SetData(item, kHeight, height);
    AddToAncestors(item, height - old);
    UpdateSiblingOffsets(item);
}

int STreeViewItemLocator::VisibleWidth(HSTREEITEM item) const {
    int width = Data(item, kWidth);
    // A branch counts towards the width even while it is collapsed.
    if (adapter_->HasChildren(item)) {
        HSTREEITEM parent = adapter_->GetParentItem(item);
        int indent = (parent && parent != STVI_ROOT) ? indent_ : 0;
        width = std::max(width, indent + Data(item, kBranchWidth));
    }
    return width;
}

void STreeViewItemLocator::SetItemWidth(HSTREEITEM item, int width) {
    if (!adapter_) return;
    int before = VisibleWidth(item);
    SetData(item, kWidth, width);
    // If a wider branch still decides the width, nothing changes for the ancestors.
    if (VisibleWidth(item) == before) return;
    for (HSTREEITEM up = adapter_->GetParentItem(item); up; up = adapter_->GetParentItem(up)) {
        // Searched afresh, because a difference would not do when the widest child shrinks: with
        // 100 and 80, the first going down to 60 makes 80 the widest.
        int widest = 0;
        for (HSTREEITEM child = adapter_->GetFirstChildItem(up); child; child = adapter_->GetNextSiblingItem(child))
            widest = std::max(widest, VisibleWidth(child));
        SetData(up, kBranchWidth, widest + (up == STVI_ROOT ? 0 : indent_));
        if (up == STVI_ROOT || !IsExpanded(up)) break;
    }
}

int STreeViewItemLocator::GetItemIndent(HSTREEITEM item) const {
    if (!adapter_) return 0;
    int levels = 0;
    // The root isn't counted, so its direct children have an indent of 0.
    for (HSTREEITEM up = adapter_->GetParentItem(item); up && up != STVI_ROOT; up = adapter_->GetParentItem(up)) ++levels;
    return indent_ * levels;
}

}  // namespace LOOM
