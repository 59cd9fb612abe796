/*
 * Shows adapter data as rows under a header whose items decide the width, order and visibility of
 * the columns. Rows are laid out only for the part in view, with the locator translating between
 * scroll position and item index. ReloadData rebuilds the locator, sets the scroll range and lays
 * the rows out; vertical scrolling repeats the last step, while sideways scrolling just moves the
 * header and repaints. Rows of measured height report their size back to the locator, which can
 * change the scroll range and call for another pass. Adapter, locator and header may be missing,
 * and layout then does less or nothing.
 */
#include "control/SMCListView.h"

#include <algorithm>
#include <cwchar>

#include "ISlotFunctor.h"
#include "SLog.h"
#include "SNamedValueResolve.h"
#include "SXml.h"
#include "control/ControlValues.h"
#include "control/HeaderEvents.h"
#include "control/ListViewEvents.h"
#include "control/SItemPanel.h"
#include "control/SListViewItemLocator.h"

namespace LOOM {

namespace {

// Rows of measured height are measured in a rectangle this high.
constexpr int kMeasureHeight = 100000;
// Measured rows that change the total height relay the rows out; this many passes at most.
constexpr int kLayoutPasses = 8;

}  // namespace

SMCListView::SMCListView() {
    SetAttrBit(kAttrClipClient, TRUE);
    // The first paint lays the rows out.
    dataInvalidated_ = TRUE;
}

SMCListView::~SMCListView() = default;

BOOL SMCListView::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"mclistview") == 0) || SIndexedItemView::IsClassName(name);
}

HRESULT SMCListView::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"headerHeight")) {
        headerHeight_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"hotTrack")) {
        hotTrack_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"dividerSkin")) {
        ApplySkinAttr(dividerSkin_, value);
        return loading ? S_FALSE : S_OK;
    }
    if (AttributeNameIs(name, L"dividerSize")) {
        // The locator receives this value when CreateChildrenFromXml makes it, so it has to be set
        // by then to take part in the row positions.
        dividerSize_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    return SIndexedItemView::ApplyAttribute(name, value, loading);
}

int SMCListView::HeaderHeight() const {
    int pixels = headerHeight_.ToPixels(GetScale());
    return pixels < 0 ? 0 : pixels;
}

RECT SMCListView::ListArea() const {
    RECT rect = GetClientArea();
    // A header taller than the client area leaves an empty list area instead of one whose top lies
    // below its bottom.
    rect.top = std::min(rect.bottom, rect.top + HeaderHeight());
    return rect;
}

BOOL SMCListView::CreateChildrenFromXml(pugi::xml_node element) {
    // The header is a child window; the template (no window class) is read below.
    SIndexedItemView::CreateChildrenFromXml(element);
    if (pugi::xml_node templ = XmlChild(element, L"template")) {
        SetTemplate(templ);
        SetItemLocator(MakeListViewItemLocator(templ, dividerSize_));
    }
    for (SWindow* child = GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
        if (child->IsClassName(L"header")) {
            header_ = static_cast<SHeaderCtrl*>(child);
            break;
        }
    }
    if (!header_) {
        LOOM_LOG(kLogWarning, "LOOM::SMCListView::CreateChildrenFromXml", "list \"%S\" has no header",
                 static_cast<const wchar_t*>(name_));
        return FALSE;
    }
    wchar_t pos[64];
    std::swprintf(pos, 64, L"0,0,-0,%d", HeaderHeight());
    header_->ApplyAttribute(L"pos", pos, TRUE);
    SEventSet* events = header_->GetEventSet();
    // Resizing and swapping both shift the columns, so both lead to the same relayout of the rows
    // in view.
    events->SubscribeEvent(EventHeaderItemChanging::EventID, MemberFunctionSlot<SMCListView>(&SMCListView::LayoutColumns, this));
    events->SubscribeEvent(EventHeaderItemSwap::EventID, MemberFunctionSlot<SMCListView>(&SMCListView::LayoutColumns, this));
    events->SubscribeEvent(EventHeaderClick::EventID, MemberFunctionSlot<SMCListView>(&SMCListView::HandleHeaderClick, this));
    return TRUE;
}

// The locator needs the adapter for its item count and the scale for its pixel sizes before
// ReloadData asks it for heights. Null is accepted, and ReloadData then returns at once.
void SMCListView::SetItemLocator(IListViewItemLocator* locator) {
    locator_ = locator;
    if (locator_) {
        locator_->SetAdapter(adapter_);
        locator_->SetScale(GetScale());
    }
    ReloadData();
}

void SMCListView::ReloadData() {
    if (!adapter_ || !locator_) return;
    if (header_) {
        // Muted so that nothing the header fires while its items are shown or hidden reaches
        // LayoutColumns in the middle of the reload. The rows are laid out once, at the end.
        header_->GetEventSet()->SetMuted(true);
        for (int i = 0; i < header_->GetItemCount(); ++i) header_->SetItemVisible(i, GetAdapter()->IsColumnVisible(i));
        header_->GetEventSet()->SetMuted(false);
    }
    locator_->Rebuild();
    // The list may have become shorter, and a selection past its end would name an item that no
    // longer exists.
    if (selected_ >= GetItemCount()) selected_ = -1;
    UpdateScrollRange();
    LayoutVisibleItems();
}

// Changes outside the laid out rows need no work here. A row of fixed height is refilled in place,
// but a measured row may change its height and move the rows below it, so the whole layout runs
// again.
void SMCListView::OnItemChanged(int index) {
    if (index < firstVisible_ || index >= firstVisible_ + GetVisibleItemCount()) return;
    SItemPanel* panel = FindItemPanel(index);
    if (locator_->HasFixedHeight() && panel) {
        adapter_->GetView(index, panel, GetTemplate());
        PlaceColumns(panel, locator_->GetItemHeight(index));
    } else {
        LayoutVisibleItems();
    }
}

// Geometry.

RECT SMCListView::GetItemRect(int index) const {
    // Takes the scroll offset off the position in the list. With the client top at 0, a 24 px
    // header, item 10 at position 320 and a scroll position of 300, the row starts at 0 + 24 + 320
    // - 300 = 44. The bottom edge leaves out the divider.
    RECT rect = GetClientArea();
    if (!locator_) return RECT{};
    rect.top = rect.top + HeaderHeight() + locator_->ItemToPosition(index) - GetScrollPos(TRUE);
    rect.bottom = rect.top + locator_->GetItemHeight(index);
    rect.left = rect.left - GetScrollPos(FALSE);
    rect.right = rect.left + (header_ ? header_->GetTotalWidth() : 0);
    return rect;
}

BOOL SMCListView::RowRect(SItemPanel* panel, RECT* rect) const {
    if (!locator_) return FALSE;
    *rect = GetItemRect(panel->GetItemIndex());
    return TRUE;
}

void SMCListView::PlaceHeader() {
    if (!header_) return;
    RECT client = GetClientArea();
    // Only the left edge follows the sideways scroll; the right edge stays at the client edge so
    // the header still covers the full width. Scrolled by 40 in a 300 px client area, it spans -40
    // to 300.
    RECT rect{client.left - GetScrollPos(FALSE), client.top, client.right, client.top + HeaderHeight()};
    header_->Move(&rect);
}

void SMCListView::ArrangeChildren() {
    SItemViewBase::ArrangeChildren();
    // Has to come after the base layout, so that the scrolled position replaces whatever rectangle
    // the header was given there.
    PlaceHeader();
}

// Walks the header in display order, while item.order is the adapter's number for the column and
// leads to the name of the child window in the row. Hidden columns take no width: with 100, 80
// (hidden) and 60, the visible ones start at 0 and 100.
void SMCListView::PlaceColumns(SItemPanel* panel, int rowHeight) {
    if (!header_ || !adapter_) return;
    int x = 0;
    for (int j = 0; j < header_->GetItemCount(); ++j) {
        HeaderItem item;
        item.mask = SHDI_ORDER;
        header_->GetItem(j, &item);
        TStringT<wchar_t> name = GetAdapter()->GetColumnName(item.order);
        SWindow* column = name.IsEmpty() ? nullptr : panel->FindChildByName(name);
        if (!column) continue;  // a column the row does not show
        if (!header_->IsItemVisible(j)) {
            column->SetVisible(FALSE, FALSE);
            continue;
        }
        int width = header_->GetItemWidth(j);
        RECT rect{x, 0, x + width, rowHeight};
        column->SetVisible(TRUE, FALSE);
        column->Move(&rect);
        x += width;
    }
}

// Gives the laid out rows the header's total width and keeps their heights. Callers pass false
// when a full layout follows, since that places the columns anyway.
void SMCListView::FitRowsToHeader(bool placeColumns) {
    UpdateScrollRange();
    PlaceHeader();
    const int width = header_ ? header_->GetTotalWidth() : 0;
    for (const Row& row : visible_) {
        RECT rect = row.panel->GetWindowRect();
        RECT sized{0, 0, width, rect.bottom - rect.top};
        row.panel->Move(&sized);
        if (placeColumns) PlaceColumns(row.panel, sized.bottom);
    }
}

bool SMCListView::LayoutColumns(EventArgs*) {
    FitRowsToHeader(true);
    RECT list = ListArea();
    InvalidateArea(&list);
    return true;
}

bool SMCListView::HandleHeaderClick(EventArgs* args) {
    if (!adapter_ || !header_) return true;
    auto* click = static_cast<EventHeaderClick*>(args);
    const int count = header_->GetItemCount();
    // Both arrays are indexed by adapter column, not by header position. If the header shows
    // columns 2, 0, 1, positions becomes 1, 2, 0, and a click on the first header item sorts
    // column 2.
    std::vector<UINT> flags(static_cast<size_t>(count), 0);
    std::vector<int> positions(static_cast<size_t>(count), 0);
    int clicked = -1;
    for (int i = 0; i < count; ++i) {
        HeaderItem item;
        item.mask = SHDI_ORDER | SHDI_SORTFLAG;
        header_->GetItem(i, &item);
        if (item.order < 0 || item.order >= count) continue;
        flags[static_cast<size_t>(item.order)] = static_cast<UINT>(item.sortFlag);
        positions[static_cast<size_t>(item.order)] = i;
        if (i == click->item_) clicked = item.order;
    }
    // OnSort may rewrite the flags in place. When it returns false, neither the sort marks nor the
    // rows are touched.
    if (clicked < 0 || !GetAdapter()->OnSort(clicked, flags.data(), count)) return true;
    for (int column = 0; column < count; ++column)
        header_->SetItemSort(positions[static_cast<size_t>(column)], static_cast<int>(flags[static_cast<size_t>(column)]));
    ReloadData();
    return true;
}

void SMCListView::UpdateScrollRange() {
    SetScrollBars(locator_ ? locator_->GetTotalHeight() : 0, header_ ? header_->GetTotalWidth() : 0, HeaderHeight());
    // A new range can also change the sideways scroll position or the client area, which the
    // header has to follow.
    PlaceHeader();
}

// Measuring rows can change the total height and with it the scroll position, so the pass is
// repeated with the new range until the total stays the same. The limit on passes ends the loop
// even if the heights never settle.
void SMCListView::LayoutVisibleItems() {
    for (int pass = 0; pass < kLayoutPasses; ++pass) {
        if (LayoutPass()) break;
        UpdateScrollRange();
    }
    Invalidate();
}

// One pass; FALSE when measured rows changed the total height.
BOOL SMCListView::LayoutPass() {
    if (!adapter_ || !locator_) return TRUE;
    dataInvalidated_ = FALSE;
    const int oldFirst = firstVisible_;
    const int total = locator_->GetTotalHeight();
    std::vector<Row> old;
    // The previous rows move to old, where ShowRow can pick up their panels again. The hovered
    // index is saved before hoverPanel_ is cleared, because ShowRow needs it for the new rows.
    old.swap(visible_);
    const int hoverIndex = hoverPanel_ ? hoverPanel_->GetItemIndex() : -1;
    hoverPanel_ = nullptr;
    const int scroll = GetScrollPos(TRUE);
    RECT list = ListArea();
    const int end = scroll + (list.bottom - list.top);
    const int width = header_ ? header_->GetTotalWidth() : 0;
    const int count = GetItemCount();
    const bool fixed = locator_->HasFixedHeight();
    // The first row may start above the scroll position. With 32 px lines, a scroll position of
    // 100 and a 90 px list area, first is 3 and position 96; rows 3, 4 and 5 are shown, and the
    // next one at 192 is past the end of 190. A first of -1 shows no rows.
    int first = locator_->PositionToItem(scroll);
    int position = first >= 0 ? locator_->ItemToPosition(first) : 0;
    for (int i = std::max(0, first); first >= 0 && i < count && position < end; ++i) {
        RECT rect{0, 0, width, fixed ? locator_->GetItemHeight(i) : kMeasureHeight};
        const Row row = ShowRow(i, hoverIndex, old, oldFirst, fixed ? &rect : nullptr);
        if (!fixed) {
            // Measuring needs the filled panel, so it follows ShowRow. The result goes to the
            // panel and to the locator, whose total is compared with the old one at the end of the
            // pass.
            SIZE size = adapter_->MeasureItem(i, row.panel, &rect);
            rect.bottom = size.cy;
            row.panel->Move(&rect);
            locator_->SetItemHeight(i, size.cy);
        }
        row.panel->UpdateLayout();
        PlaceColumns(row.panel, rect.bottom);
        visible_.push_back(row);
        position += rect.bottom + locator_->GetDividerSize();
    }
    // Entries that still hold a panel were not reused for a row in view.
    for (const Row& row : old) {
        if (row.panel) PutAway(row);
    }
    firstVisible_ = visible_.empty() ? -1 : first;
    return locator_->HasFixedHeight() || locator_->GetTotalHeight() == total;
}

void SMCListView::Paint(IRenderTarget* target) {
    if (!target) return;
    // Data changes may only set the flag; the layout is then caught up here, before the rows are
    // drawn.
    if (dataInvalidated_) LayoutVisibleItems();
    PaintState state;
    PreparePaint(target, state);
    RECT list = ListArea();
    PaintRows(target, &list);
    const int divider = locator_ ? locator_->GetDividerSize() : 0;
    if (dividerSkin_ && divider > 0) {
        // The divider lies below the row rectangle. Clipping to the list area keeps the lines of
        // partly scrolled rows from being drawn over the header.
        target->PushClipRect(&list, RGN_AND);
        for (const Row& row : visible_) {
            RECT rect = GetItemRect(row.panel->GetItemIndex());
            RECT line{rect.left, rect.bottom, rect.right, rect.bottom + divider};
            dividerSkin_->DrawPart(target, &line, 0);
        }
        target->PopClip();
    }
    FinishPaint(target, state);
}

int SMCListView::GetScrollLineSize(BOOL) { return locator_ ? locator_->GetLineSize() : 10; }

BOOL SMCListView::OnScroll(BOOL vertical, UINT code, int position) {
    BOOL changed = SIndexedItemView::OnScroll(vertical, code, position);
    if (vertical) {
        // The first row is compared as well, because the scroll position may have been moved by a
        // range update without this call reporting a change.
        if (adapter_ && locator_ && (changed || locator_->PositionToItem(GetScrollPos(TRUE)) != firstVisible_))
            LayoutVisibleItems();
    } else {
        PlaceHeader();
        Invalidate();
    }
    // Repaints at once while the thumb is dragged, so the rows keep up with the mouse.
    if (code == SB_THUMBTRACK) UpdateNow();
    return changed;
}

// Selection.

void SMCListView::EnsureVisible(int index) {
    if (!locator_ || index < 0 || index >= GetItemCount()) return;
    RECT list = ListArea();
    const int page = list.bottom - list.top;
    const int top = locator_->ItemToPosition(index);
    const int bottom = top + locator_->GetItemHeight(index);
    const int position = GetScrollPos(TRUE);
    // Scrolls by the smallest distance: a row above the view is aligned to the top, one below it
    // to the bottom. In a 90 px list area at position 0, a row from 128 to 158 leads to position
    // 68.
    if (top < position) OnScroll(TRUE, SB_THUMBPOSITION, top);
    else if (bottom > position + page) OnScroll(TRUE, SB_THUMBPOSITION, bottom - page);
}

void SMCListView::ApplyColorize(COLORREF colour) {
    SIndexedItemView::ApplyColorize(colour);
    if (dividerSkin_) dividerSkin_->Colorize(colour);
}

void SMCListView::ApplyScale(int scale) {
    SIndexedItemView::ApplyScale(scale);
    // For measured rows this throws away the stored heights, so they return to the default until
    // the next layout.
    if (locator_) locator_->SetScale(scale);
}

// Input: what is not shared with the other item views.

BOOL SMCListView::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    // The render target travels in wParam.
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); break;
    case WM_SIZE: {
        HandleSize(static_cast<UINT>(wParam), SIZE{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        // The layout that follows places the columns of every row.
        FitRowsToHeader(false);
        LayoutVisibleItems();
        break;
    }
    default: return SIndexedItemView::HandleSwndMessage(message, wParam, lParam, result);
    }
    msgHandled_ = TRUE;
    result = 0;
    return TRUE;
}

}  // namespace LOOM
