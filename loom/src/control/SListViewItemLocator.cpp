/*
 * Converts between item indexes and pixel positions for a list view, by plain multiplication when
 * the items share one height and through a tree of height sums when rows are measured. The
 * measured variant starts with the default height for each item, and SetItemHeight then corrects
 * single entries and the sums above them. Positions and totals are computed in long long and
 * clamped to int on the way out. A new adapter or scale makes the measured variant discard its
 * measurements, so rows have to be measured again afterwards. The factory at the end picks the
 * variant from the item template.
 */
#include "control/SListViewItemLocator.h"

#include <algorithm>
#include <climits>

#include "SNamedValueResolve.h"
#include "SXml.h"

namespace LOOM {

namespace {

// A measured list keeps an index entry per 50 items: beyond this an adapter's count is
// taken to be a fault rather than a list anyone scrolls through.
constexpr int kMaxMeasuredItems = 10000000;

// Negative values become 0 and values above INT_MAX become INT_MAX, so a long list cannot wrap to
// a negative position.
int ClampToInt(long long value) {
    return static_cast<int>(std::max<long long>(0, std::min<long long>(value, INT_MAX)));
}

int Pixels(const SLayoutSize& size, int scale) { return std::max(0, size.ToPixels(scale)); }

}  // namespace

// Limits the count so that count times line size still fits an int: with 32 px lines at most
// 67108863 items are addressed. A line size of 0 is treated as 1 to avoid dividing by zero. A
// missing adapter or a count of 0 or less gives 0.
int LocatableItemCount(ILvAdapter* adapter, int lineSize, bool fixedHeight) {
    if (!adapter) return 0;
    const int count = adapter->GetCount();
    if (count <= 0) return 0;
    int most = INT_MAX / std::max(1, lineSize);
    if (!fixedHeight) most = std::min(most, kMaxMeasuredItems);
    return std::min(count, most);
}

// Fixed height.

SListViewItemLocatorFix::SListViewItemLocatorFix(SLayoutSize itemHeight, SLayoutSize dividerSize)
    : itemHeight_(itemHeight), dividerSize_(dividerSize) {}

int SListViewItemLocatorFix::Count() { return LocatableItemCount(adapter_, GetLineSize(), true); }

int SListViewItemLocatorFix::GetItemHeight(int) { return Pixels(itemHeight_, scale_); }

int SListViewItemLocatorFix::GetDividerSize() { return Pixels(dividerSize_, scale_); }

int SListViewItemLocatorFix::GetLineSize() { return GetItemHeight(0) + GetDividerSize(); }

int SListViewItemLocatorFix::GetTotalHeight() {
    const int count = Count();
    if (count == 0) return 0;
    // The last item has no divider below it: three 30 px items with 2 px dividers take 3 * 32 - 2
    // = 94 px.
    return ClampToInt(static_cast<long long>(count) * GetLineSize() - GetDividerSize());
}

int SListViewItemLocatorFix::ItemToPosition(int index) {
    return ClampToInt(static_cast<long long>(index) * GetLineSize());
}

int SListViewItemLocatorFix::PositionToItem(int position) {
    if (!adapter_) return -1;
    const int line = GetLineSize();
    if (line <= 0) return 0;
    // A position beyond the end gives Count(), one past the last item, so callers have to compare
    // the result with the item count.
    return std::max(0, std::min(position / line, Count()));
}

// Measured heights.

SListViewItemLocatorFlex::SListViewItemLocatorFlex(SLayoutSize defaultHeight, SLayoutSize dividerSize)
    : defaultHeight_(defaultHeight), dividerSize_(dividerSize) {}

void SListViewItemLocatorFlex::SetAdapter(ILvAdapter* adapter) {
    adapter_ = adapter;
    Rebuild();
}

// Stored heights are pixels at the old scale, so they are dropped and measured anew instead of
// being converted.
void SListViewItemLocatorFlex::SetScale(int scale) {
    scale_ = scale;
    Rebuild();
}

int SListViewItemLocatorFlex::GetDividerSize() { return Pixels(dividerSize_, scale_); }

int SListViewItemLocatorFlex::GetLineSize() { return Pixels(defaultHeight_, scale_) + GetDividerSize(); }

void SListViewItemLocatorFlex::Rebuild() {
    branches_.DeleteAll();
    segments_.clear();
    count_ = 0;
    if (!adapter_) return;
    count_ = LocatableItemCount(adapter_, GetLineSize(), false);
    // The top branch spans the smallest 50 x 10^d items that hold them all.
    long long span = kSegmentSize;
    while (span < count_) span *= 10;
    segments_.reserve(static_cast<size_t>(count_ / kSegmentSize + 1));
    BuildBranch(nullptr, count_, span);
}

// Splits the items into children of a tenth of the span until at most kSegmentSize remain, which
// become a leaf with one segment. For 1234 items the top span is 5000, its children hold 500, 500
// and 234, and the 234 split into four leaves of 50 and one of 34. Going depth first creates the
// segments in item order, which is what lets the other methods find one with index / kSegmentSize.
// An empty list still gets a single leaf without items.
void SListViewItemLocatorFlex::BuildBranch(Branch* parent, int count, long long span) {
    Branch* node = branches_.InsertLast(parent, BranchInfo{static_cast<long long>(count) * GetLineSize(), count, -1});
    if (count > kSegmentSize) {
        const long long childSpan = span / 10;
        for (int left = count; left > 0;) {
            const int take = static_cast<int>(std::min<long long>(left, childSpan));
            BuildBranch(node, take, childSpan);
            left -= take;
        }
        return;
    }
    node->value.segment = static_cast<int>(segments_.size());
    ItemSegment segment;
    segment.leaf = node;
    segment.count = count;
    segments_.push_back(std::move(segment));
}

// Entries include the divider. A missing array, or -1 in it, means no height is stored and gives
// the default line size.
long long SListViewItemLocatorFlex::Entry(const ItemSegment& segment, int offset) {
    if (segment.heights.empty() || segment.heights[offset] == -1) return GetLineSize();
    return segment.heights[offset];
}

// Sums what lies before the leaf on each level up to the root. A branch has at most ten children,
// so at most nine siblings are added per level.
long long SListViewItemLocatorFlex::LeafOffset(const Branch* leaf) {
    long long offset = 0;
    for (const Branch* node = leaf; node; node = node->parent) {
        for (const Branch* before = node->prevSibling; before; before = before->prevSibling) offset += before->value.height;
    }
    return offset;
}

int SListViewItemLocatorFlex::GetItemHeight(int index) {
    if (!adapter_) return 0;
    if (index < 0 || index >= count_) return Pixels(defaultHeight_, scale_);
    const ItemSegment& segment = segments_[index / kSegmentSize];
    return ClampToInt(Entry(segment, index % kSegmentSize) - GetDividerSize());
}

void SListViewItemLocatorFlex::SetItemHeight(int index, int height) {
    if (!adapter_ || index < 0 || index >= count_) return;
    ItemSegment& segment = segments_[index / kSegmentSize];
    const int offset = index % kSegmentSize;
    const long long entry = static_cast<long long>(std::max(0, height)) + GetDividerSize();
    const long long old = Entry(segment, offset);
    // The array is allocated only when a height first differs from the default; until then the
    // segment needs no storage.
    if (segment.heights.empty()) {
        if (entry == old) return;
        segment.heights.assign(static_cast<size_t>(segment.count), -1);
    }
    segment.heights[offset] = ClampToInt(entry);
    if (entry == old) return;
    // Leaf and ancestors take the same difference, which keeps each branch equal to the sum below
    // it. An entry going from 32 to 50 adds 18 on each level.
    for (Branch* node = segment.leaf; node; node = node->parent) node->value.height += entry - old;
}

int SListViewItemLocatorFlex::GetTotalHeight() {
    const Branch* top = branches_.GetFirstRoot();
    if (!adapter_ || !top) return 0;
    return ClampToInt(top->value.height - (count_ > 0 ? GetDividerSize() : 0));
}

int SListViewItemLocatorFlex::ItemToPosition(int index) {
    if (!adapter_ || index <= 0 || segments_.empty()) return 0;
    // An index past the end gives the full height including the last divider, which GetTotalHeight
    // leaves out.
    if (index >= count_) return ClampToInt(branches_.GetFirstRoot()->value.height);
    const ItemSegment& segment = segments_[index / kSegmentSize];
    long long position = LeafOffset(segment.leaf);
    for (int k = 0; k < index % kSegmentSize; ++k) position += Entry(segment, k);
    return ClampToInt(position);
}

int SListViewItemLocatorFlex::PositionToItem(int position) {
    if (!adapter_ || position < 0 || position >= GetTotalHeight()) return -1;
    long long left = position;
    int first = 0;
    const Branch* node = branches_.GetFirstRoot();
    // Skips whole branches that end before the position, counting their items in first, so that
    // left becomes the distance into the chosen branch. A position on the border of two entries
    // stays with the earlier one: with 32 px entries, 32 gives item 0 and 33 gives item 1.
    while (node && node->firstChild) {
        const Branch* child = node->firstChild;
        while (child->nextSibling && child->value.height < left) {
            left -= child->value.height;
            first += child->value.count;
            child = child->nextSibling;
        }
        node = child;
    }
    if (!node || node->value.segment < 0) return -1;
    const ItemSegment& segment = segments_[static_cast<size_t>(node->value.segment)];
    for (int k = 0; k < segment.count; ++k) {
        const long long entry = Entry(segment, k);
        if (entry >= left) return first + k;
        left -= entry;
    }
    return first + segment.count - 1;
}

SRefPtr<IListViewItemLocator> MakeListViewItemLocator(pugi::xml_node itemTemplate, SLayoutSize dividerSize) {
    SRefPtr<IListViewItemLocator> locator;
    const SLayoutSize itemHeight = ResolveDimensionValue(XmlValue(XmlAttribute(itemTemplate, L"itemHeight")));
    // A positive itemHeight decides for the fixed variant, and defHeight is then not read.
    if (itemHeight.GetValue() > 0) {
        locator = MakeRef<SListViewItemLocatorFix>(itemHeight, dividerSize);
        return locator;
    }
    const TStringT<wchar_t> defHeight = XmlValue(XmlAttribute(itemTemplate, L"defHeight"));
    const SLayoutSize height = ResolveDimensionValue(defHeight.IsEmpty() ? TStringT<wchar_t>(L"30dp") : defHeight);
    locator = MakeRef<SListViewItemLocatorFlex>(height, dividerSize);
    return locator;
}

}  // namespace LOOM
