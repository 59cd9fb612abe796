/*
 * Lays out panes in a row or a column with separators between them, and lets the user drag a
 * separator to resize them. Each operation copies the panes' current sizes and limits into
 * PaneRecord values, changes the records, and then moves the real windows in PlacePanes().
 * SpreadChange() shares out a surplus or shortage of space by priority, both for a whole layout
 * and for the part of a drag that the nearest pane can't take. Since sizes are read back from the
 * window rectangles, a dragged arrangement is the starting point of the next layout. panes_ holds
 * the display order, and vertical_ means that the separators stand upright and the panes lie side
 * by side.
 */
#include "control/SSplitWnd.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "SApplication.h"
#include "control/ControlValues.h"

namespace LOOM {

// The pane.

SSplitPane::SSplitPane() { eventSet_.RegisterEvent(EventSplitPaneMoved::EventID, L"on_split_pane_moved"); }

BOOL SSplitPane::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"pane") == 0) || SWindow::IsClassName(name);
}

HRESULT SSplitPane::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    struct IntAttr {
        const wchar_t* name;
        int* slot;
    } ints[] = {{L"idealSize", &idealSize_}, {L"minSize", &minSize_}, {L"maxSize", &maxSize_}, {L"priority", &priority_}};
    for (const IntAttr& attr : ints) {
        if (AttributeNameIs(name, attr.name)) {
            *attr.slot = ReadControlInt(value);
            return S_FALSE;
        }
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

// The event fires after the move, so a handler finds the pane already in its new place.
void SSplitPane::MoveAndNotify(const RECT& rect) {
    Move(&rect);
    EventSplitPaneMoved args(this);
    args.rect_ = rect;
    FireEvent(&args);
}

// The split window.

SSplitWnd::SSplitWnd() = default;

BOOL SSplitWnd::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"splitwnd") == 0) || SWindow::IsClassName(name);
}

HRESULT SSplitWnd::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"sepSkin")) {
        ApplySkinAttr(sepSkin_, value);
        return S_OK;
    }
    struct IntAttr {
        const wchar_t* name;
        int* slot;
    } ints[] = {{L"sepSize", &sepSize_}, {L"adjustable", &adjustable_}, {L"vertical", &vertical_}};
    for (const IntAttr& attr : ints) {
        if (AttributeNameIs(name, attr.name)) {
            *attr.slot = ReadControlInt(value);
            return S_OK;
        }
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

BOOL SSplitWnd::CreateChildrenFromXml(pugi::xml_node element) {
    for (pugi::xml_node node = XmlChild(element, L"pane"); node; node = XmlNextSibling(node, L"pane")) {
        auto* pane = NewRef<SSplitPane>();
        if (!pane) return FALSE;
        InsertChild(pane);  // the tree takes the creator's reference
        // The attributes must be loaded before InsertPane(), which sorts by priority and may use
        // the ideal size. The pane already has this window as its parent, so InsertPane() takes no
        // second reference.
        if (pane->LoadXml(node)) InsertPane(pane, -1);
    }
    return TRUE;
}

SSplitPane* SSplitWnd::GetPane(int index) const {
    return index >= 0 && index < GetPaneCount() ? panes_[static_cast<size_t>(index)] : nullptr;
}

// Returns the index the pane ended up at, or -1 for a null pane or one already in the list. An
// index out of range appends.
int SSplitWnd::InsertPane(SSplitPane* pane, int index) {
    if (!pane || std::find(panes_.begin(), panes_.end(), pane) != panes_.end()) return -1;
    if (pane->GetParent() != this) {
        pane->AddRef();  // a window owns each child by one reference
        InsertChild(pane);
    }
    if (index < 0 || index > GetPaneCount()) index = GetPaneCount();
    panes_.insert(panes_.begin() + index, pane);
    byPriority_.push_back(pane);
    // The sort is stable, so panes of equal priority stay in the order they were added.
    std::stable_sort(byPriority_.begin(), byPriority_.end(),
                     [](const SSplitPane* a, const SSplitPane* b) { return a->priority_ > b->priority_; });
    const RECT area = GetClientArea();
    // With an empty client area there is nothing to share out yet; ArrangeChildren() does the
    // layout later.
    if (!IsRectEmpty(&area)) {
        std::vector<PaneRecord> records = RecordsInDisplayOrder();
        PaneRecord& added = records[static_cast<size_t>(index)];
        // The new pane starts from its ideal size whatever its window measures now, and LayOut()
        // then makes the others give or take the difference.
        if (pane->IsShown()) added.size = pane->idealSize_;
        LayOut(records);
    }
    return index;
}

SSplitWnd::PaneRecord SSplitWnd::RecordOf(SSplitPane* pane) const {
    PaneRecord record;
    record.pane = pane;
    // A hidden pane keeps the record's default sizes, and the layout gives it no separator.
    if (!pane->IsShown()) return record;
    const int extent = Extent(pane->GetWindowRect());
    // A shown pane without any extent, such as one not yet laid out, starts from its minimum.
    record.size = extent != 0 ? extent : pane->minSize_;
    record.ideal = pane->idealSize_;
    record.min = pane->minSize_;
    record.max = pane->maxSize_;
    return record;
}

std::vector<SSplitWnd::PaneRecord> SSplitWnd::RecordsInDisplayOrder() const {
    std::vector<PaneRecord> records;
    records.reserve(panes_.size());
    for (SSplitPane* pane : panes_) records.push_back(RecordOf(pane));
    return records;
}

// Returns pointers into records for the half-open range from..to, so the vector must not grow or
// be reordered while they are in use.
std::vector<SSplitWnd::PaneRecord*> SSplitWnd::InPriorityOrder(std::vector<PaneRecord>& records, size_t from, size_t to) {
    std::vector<PaneRecord*> ordered;
    for (size_t i = from; i < to && i < records.size(); ++i) ordered.push_back(&records[i]);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const PaneRecord* a, const PaneRecord* b) { return a->pane->priority_ > b->pane->priority_; });
    return ordered;
}

// Changes the sizes by delta in total and returns what could not be placed, which is 0 unless
// every pane reaches its limit. Take delta -50 with A (size 120, ideal 100) ahead of B (size 100,
// ideal 100, min 40). The first pass takes 20 from A, leaving -30; the second starts from the
// least important pane and cuts B to 70. A keeps its ideal size.
int SSplitWnd::SpreadChange(std::vector<PaneRecord*>& byPriority, int delta) {
    if (delta == 0) return 0;
    const bool shrinking = delta < 0;
    // Towards the ideal sizes, the most important pane first.
    for (PaneRecord* r : byPriority) {
        if (shrinking) {
            // Already below its ideal, so shrinking would take it further away; that is left to
            // the second pass.
            if (r->size < r->ideal) continue;
            const int excess = r->size - r->ideal;
            if (excess >= -delta) {
                r->size += delta;
                return 0;
            }
            r->size = r->ideal;
            // delta is negative here, so adding what the pane gave up brings it nearer to 0.
            delta += excess;
        } else {
            if (r->size > r->ideal) continue;
            const int room = r->ideal - r->size;
            if (room >= delta) {
                r->size += delta;
                return 0;
            }
            r->size = r->ideal;
            delta -= room;
        }
    }
    // Then to the limits, the least important pane first.
    for (auto it = byPriority.rbegin(); it != byPriority.rend(); ++it) {
        PaneRecord* r = *it;
        if (shrinking) {
            const int give = r->size - r->min;
            if (give <= 0) continue;
            if (give >= -delta) {
                r->size += delta;
                return 0;
            }
            r->size = r->min;
            delta += give;
        } else {
            const int take = r->max - r->size;
            if (take <= 0) continue;
            if (take >= delta) {
                r->size += delta;
                return 0;
            }
            r->size = r->max;
            delta -= take;
        }
    }
    return delta;
}

void SSplitWnd::LayOut(std::vector<PaneRecord>& records) {
    const RECT area = GetClientArea();
    int shown = 0;
    long long sizes = 0;
    for (const PaneRecord& r : records) {
        if (r.pane->IsShown()) ++shown;
        sizes += r.size;
    }
    if (shown > 0) {
        // The space left once panes and separators are counted: an area of 500 with three shown
        // panes, sepSize_ 5 and sizes adding up to 400 leaves 500 - 10 - 400 = 90 to hand out. A
        // negative result means the panes must shrink.
        const long long delta = Extent(area) - static_cast<long long>(shown - 1) * sepSize_ - sizes;
        std::vector<PaneRecord*> ordered = InPriorityOrder(records, 0, records.size());
        // The bounds keep the value within int and let SpreadChange() negate it without overflow.
        SpreadChange(ordered, static_cast<int>(std::clamp<long long>(delta, INT_MIN / 2, INT_MAX / 2)));
    }
    PlacePanes(records, StartOf(area));
}

// Puts the panes one after another from start, each filling the area in the other direction. Sizes
// 100 and 200 from 0 with sepSize_ 5 give 0 to 100 and 105 to 305. The returned position, 310
// here, includes a separator after the last pane.
int SSplitWnd::PlacePanes(const std::vector<PaneRecord>& records, int start) {
    const RECT area = GetClientArea();
    int position = start;
    for (const PaneRecord& r : records) {
        if (!r.pane->IsShown()) {
            position += r.size;
            continue;
        }
        RECT band = area;
        if (vertical_) {
            band.left = position;
            band.right = position + r.size;
        } else {
            band.top = position;
            band.bottom = position + r.size;
        }
        r.pane->MoveAndNotify(band);
        position += r.size + sepSize_;
    }
    return position;
}

void SSplitWnd::ArrangeChildren() {
    std::vector<PaneRecord> records = RecordsInDisplayOrder();
    LayOut(records);
}

// Dragging a separator.

void SSplitWnd::OnPress(UINT flags, POINT point) {
    HandleLButtonDown(flags, point);
    // Cleared first, so that a press which finds no separator can't continue an earlier drag.
    dragSeparator_ = dragAfter_ = -1;
    if (!adjustable_) return;
    lastPoint_ = point;
    int previous = -1;
    for (int i = 0; i < GetPaneCount(); ++i) {
        SSplitPane* pane = panes_[static_cast<size_t>(i)];
        if (!pane->IsShown()) continue;
        // The first shown pane that starts beyond the point lies just after the separator, and the
        // shown pane before it lies in front. With panes at 0 to 100 and 105 to 305, a press at
        // 102 gives 0 and 1. Hidden panes in between make the two indexes differ by more than one.
        if (StartOf(pane->GetWindowRect()) > Along(point)) {
            // Before the first pane there is no separator.
            if (previous >= 0) {
                dragSeparator_ = previous;
                dragAfter_ = i;
            }
            return;
        }
        previous = i;
    }
}

// Gives the change to the pane `which` as far as its limits allow and spreads the rest over the
// others in from..to. With amount -50, size 60 and minimum 40, the pane gives 20 and the others
// share -30.
void SSplitWnd::ResizeWithin(std::vector<PaneRecord>& records, size_t from, size_t to, size_t which, int amount) {
    PaneRecord& r = records[which];
    int rest = 0;
    if (amount < 0) {
        const int can = std::max(0, r.size - r.min);
        if (-amount <= can) r.size += amount;
        else {
            r.size -= can;
            rest = amount + can;
        }
    } else {
        const int can = std::max(0, r.max - r.size);
        if (amount <= can) r.size += amount;
        else {
            r.size += can;
            rest = amount - can;
        }
    }
    if (rest == 0) return;
    std::vector<PaneRecord*> others = InPriorityOrder(records, from, to);
    // This pane has reached its limit, so only the others may take the rest.
    others.erase(std::remove(others.begin(), others.end(), &r), others.end());
    SpreadChange(others, rest);
}

void SSplitWnd::OnDrag(POINT point) {
    const int delta = Along(point) - Along(lastPoint_);
    lastPoint_ = point;
    std::vector<PaneRecord> records = RecordsInDisplayOrder();
    // Splits the records into the panes before the separator and those after it; one side grows by
    // exactly what the other loses.
    const size_t split = static_cast<size_t>(dragSeparator_) + 1;
    auto room = [&](size_t from, size_t to, bool grow) {
        long long sum = 0;
        // A pane already past its limit counts as no room, so it does not reduce what the others
        // can offer.
        for (size_t i = from; i < to; ++i) sum += std::max(0, grow ? records[i].max - records[i].size : records[i].size - records[i].min);
        return sum;
    };
    const size_t before = static_cast<size_t>(dragSeparator_);
    const size_t after = static_cast<size_t>(dragAfter_);
    // A delta of 0 also comes this way and leaves at the f <= 0 test.
    if (delta < 1) {
        // The move is cut to what both sides can manage: for 30 pixels back, with room to grow by
        // 50 after the separator and to shrink by 20 before it, f is 20.
        const int f = static_cast<int>(std::min<long long>({-static_cast<long long>(delta), room(split, records.size(), true),
                                                             room(0, split, false)}));
        if (f <= 0) return;
        ResizeWithin(records, 0, split, before, -f);
        ResizeWithin(records, split, records.size(), after, f);
    } else {
        const int g = static_cast<int>(std::min<long long>({static_cast<long long>(delta), room(0, split, true),
                                                             room(split, records.size(), false)}));
        if (g <= 0) return;
        ResizeWithin(records, 0, split, before, g);
        ResizeWithin(records, split, records.size(), after, -g);
    }
    // The total size has not changed, so the panes are only placed again; LayOut() would spread
    // nothing.
    PlacePanes(records, StartOf(GetClientArea()));
    Invalidate();
    FlushHostPaint();
}

BOOL SSplitWnd::UpdateCursor(POINT) {
    if (!adjustable_) return FALSE;
    ::SetCursor(::LoadCursorW(nullptr, vertical_ ? IDC_SIZEWE : IDC_SIZENS));
    return TRUE;
}

void SSplitWnd::Paint(IRenderTarget* target) {
    if (!target) return;
    HandlePaint(target);
    if (!sepSkin_) return;
    // A separator follows each shown pane except the last, so the last one has to be known before
    // drawing starts.
    int last = -1;
    for (int i = 0; i < GetPaneCount(); ++i) {
        if (panes_[static_cast<size_t>(i)]->IsShown()) last = i;
    }
    const RECT area = GetClientArea();
    int position = StartOf(area);
    for (int i = 0; i < last; ++i) {
        SSplitPane* pane = panes_[static_cast<size_t>(i)];
        if (!pane->IsShown()) continue;
        // Follows the same steps as PlacePanes(), pane extent and then sepSize_, so the bands fall
        // into the gaps left there; a change to one needs the same change in the other.
        position += Extent(pane->GetWindowRect());
        RECT band = area;
        if (vertical_) {
            band.left = position;
            band.right = position + sepSize_;
        } else {
            band.top = position;
            band.bottom = position + sepSize_;
        }
        sepSkin_->DrawPart(target, &band, 0);
        position += sepSize_;
    }
}

BOOL SSplitWnd::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_LBUTTONDOWN: OnPress(static_cast<UINT>(wParam), point); return TRUE;
    case WM_LBUTTONUP:
        HandleLButtonUp(static_cast<UINT>(wParam), point);
        dragSeparator_ = dragAfter_ = -1;
        return TRUE;
    case WM_MOUSEMOVE:
        // dragSeparator_ is -1 when no drag is under way, so it also serves as the dragging flag.
        if (dragSeparator_ >= 0) OnDrag(point);
        return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

// The presets.

SSplitWnd_Col::SSplitWnd_Col() {
    // Columns: the panes lie side by side with upright separators.
    vertical_ = 1;
    sepSkin_ = SystemSkin(L"_skin.sys.split.vert");
}

BOOL SSplitWnd_Col::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"splitcol") == 0) || SSplitWnd::IsClassName(name);
}

SSplitWnd_Row::SSplitWnd_Row() {
    // Rows: the panes are stacked with level separators.
    vertical_ = 0;
    sepSkin_ = SystemSkin(L"_skin.sys.split.horz");
}

BOOL SSplitWnd_Row::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"splitrow") == 0) || SSplitWnd::IsClassName(name);
}

}  // namespace LOOM
