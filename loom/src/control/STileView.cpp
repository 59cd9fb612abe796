/*
 * Shows an adapter's items as a vertically scrolling grid of equal tiles and keeps panels for the
 * tiles in view. The locator turns item numbers into pixel positions and back; the view feeds it
 * the adapter, the scale and the client width. New data or a new size goes through
 * UpdateScrollRange and then LayoutVisibleItems, in that order, because the layout starts from the
 * scroll position that the first has clamped. Without an adapter or a locator the layout does
 * nothing.
 */
#include "control/STileView.h"

#include <algorithm>
#include <cwchar>

#include "SNamedValueResolve.h"
#include "SXml.h"
#include "control/ControlValues.h"
#include "control/SItemPanel.h"

namespace LOOM {

STileView::STileView() = default;

STileView::~STileView() = default;

BOOL STileView::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"tileview") == 0) || SIndexedItemView::IsClassName(name);
}

HRESULT STileView::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"marginSize")) {
        // Stored for CreateChildrenFromXml, which hands it to the locator, so it has to be set
        // before the children are created.
        margin_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    return SIndexedItemView::ApplyAttribute(name, value, loading);
}

BOOL STileView::CreateChildrenFromXml(pugi::xml_node element) {
    pugi::xml_node templ = XmlChild(element, L"template");
    if (!templ) return TRUE;
    SetTemplate(templ);
    auto size = [&](const wchar_t* attribute) {
        TStringT<wchar_t> text = XmlValue(XmlAttribute(templ, attribute));
        // A missing or empty size falls back to 10dp.
        return ResolveDimensionValue(text.IsEmpty() ? L"10dp" : static_cast<const wchar_t*>(text));
    };
    SRefPtr<STileViewItemLocator> locator;
    locator = MakeRef<STileViewItemLocator>(size(L"itemWidth"), size(L"itemHeight"), margin_);
    SetItemLocator(locator);
    return TRUE;
}

void STileView::SetItemLocator(STileViewItemLocator* locator) {
    locator_ = locator;
    if (locator_) {
        locator_->SetAdapter(adapter_);
        locator_->SetScale(GetScale());
        RECT client = GetClientArea();
        // The width comes last: SetViewWidth derives the column count from the item width, which
        // should already follow the adapter and scale set above.
        locator_->SetViewWidth(client.right - client.left);
    }
    ReloadData();
}

void STileView::ReloadData() {
    if (!adapter_ || !locator_) return;
    // The data may have shrunk: with 5 items left, a selection of 7 no longer exists and becomes
    // -1, meaning none.
    if (selected_ >= GetItemCount()) selected_ = -1;
    UpdateScrollRange();
    LayoutVisibleItems();
}

void STileView::OnItemChanged(int index) {
    if (index >= firstVisible_ && index < firstVisible_ + GetVisibleItemCount()) LayoutVisibleItems();
}

int STileView::PageHeight() const {
    RECT client = GetClientArea();
    return client.bottom - client.top;
}

// The list view's rule: a bar when the tiles are taller than the view, and a position that
// keeps the last page reachable.
void STileView::UpdateScrollRange() {
    RECT client = SWindow::GetClientArea();
    const int H = client.bottom - client.top;
    const int T = locator_ ? locator_->TotalHeight() : 0;
    siVer_.nMin = 0;
    siVer_.nPage = static_cast<UINT>(std::max(0, H));
    int position = GetScrollPos(TRUE);
    // With H = 300 and T = 1000 the range ends at 999 and the position is held to at most 700,
    // where the last page begins. When everything fits, the position returns to 0.
    if (H < T) {
        ShowScrollBar(SSB_VERT, TRUE);
        siVer_.nMax = T - 1;
        position = std::min(position, T - H);
    } else {
        ShowScrollBar(SSB_VERT, FALSE);
        siVer_.nMax = H - 1;
        position = 0;
    }
    SetScrollPos(TRUE, position, FALSE);
    SendSwndMessage(WM_NCCALCSIZE);
    Invalidate();
}

// Tiles.

void STileView::LayoutVisibleItems() {
    if (!adapter_ || !locator_) return;
    dataInvalidated_ = FALSE;
    const int oldFirst = firstVisible_;
    // The old tiles are set aside so that ShowRow can look among them for the item's panel; those
    // still holding a panel after the loop are put away.
    std::vector<Row> old;
    old.swap(visible_);
    const int hoverIndex = hoverPanel_ ? hoverPanel_->GetItemIndex() : -1;
    hoverPanel_ = nullptr;
    const int scroll = GetScrollPos(TRUE);
    const int count = GetItemCount();
    int first = locator_->PositionToItem(scroll);
    int position = first >= 0 ? locator_->GetRowTop(first) : 0;
    const int end = scroll + PageHeight();
    const RECT place{0, 0, locator_->GetItemWidth(), locator_->GetItemHeight()};
    // Starts at the first tile of the row under the scroll position and stops at the first row
    // below the view. With 3 columns, a line height of 50, scroll 120 and a page of 100, it starts
    // at item 6 with position 100 and shows items 6 to 14.
    for (int i = std::max(0, first); first >= 0 && i < count && position < end; ++i) {
        const Row row = ShowRow(i, hoverIndex, old, oldFirst, &place);
        row.panel->UpdateLayout();
        if (i == selected_) row.panel->ChangeItemState(kItemSelected, 0);
        visible_.push_back(row);
        // Tiles of one row share a top, so the position moves on only after the row's last column.
        if (locator_->IsLastInRow(i)) position += locator_->GetLineHeight();
    }
    for (const Row& tile : old) {
        if (tile.panel) PutAway(tile);
    }
    firstVisible_ = visible_.empty() ? -1 : first;
    Invalidate();
}

RECT STileView::GetItemRect(int index) const {
    RECT rect = locator_ ? locator_->ItemRect(index) : RECT{};
    RECT client = GetClientArea();
    // The locator counts from the top of the whole content; this shifts its result to the client
    // area and the current scroll position.
    OffsetRect(&rect, client.left, client.top - GetScrollPos(TRUE));
    return rect;
}

BOOL STileView::RowRect(SItemPanel* panel, RECT* rect) const {
    if (!locator_) return FALSE;
    *rect = GetItemRect(panel->GetItemIndex());
    return TRUE;
}

void STileView::Paint(IRenderTarget* target) {
    if (!target) return;
    // A pending data change is laid out here at the latest, before the rows are painted.
    if (dataInvalidated_) LayoutVisibleItems();
    PaintState state;
    PreparePaint(target, state);
    RECT client = GetClientArea();
    PaintRows(target, &client);
    FinishPaint(target, state);
}

int STileView::GetScrollLineSize(BOOL) { return locator_ ? locator_->GetLineHeight() : 10; }

BOOL STileView::OnScroll(BOOL vertical, UINT code, int position) {
    BOOL changed = SIndexedItemView::OnScroll(vertical, code, position);
    if (vertical && adapter_) {
        int first = locator_->PositionToItem(GetScrollPos(TRUE));
        if (changed || first != firstVisible_ || visible_.empty()) LayoutVisibleItems();
        // While the thumb is dragged, the view paints at once instead of waiting for a later
        // paint.
        if (code == SB_THUMBTRACK) UpdateNow();
    }
    return changed;
}

void STileView::EnsureVisible(int index) {
    if (!locator_ || index < 0 || index >= GetItemCount()) return;
    RECT rect = locator_->ItemRect(index);
    int position = GetScrollPos(TRUE);
    int page = PageHeight();
    // Scrolls by the least amount that brings the tile in: a bottom of 560 with a page of 300
    // gives position 260. Going through OnScroll also lays out the tiles again.
    if (rect.top < position) OnScroll(TRUE, SB_THUMBPOSITION, rect.top);
    else if (rect.bottom > position + page) OnScroll(TRUE, SB_THUMBPOSITION, rect.bottom - page);
}

void STileView::ApplyScale(int scale) {
    if (locator_) locator_->SetScale(scale);
    SIndexedItemView::ApplyScale(scale);
}

// Input: what is not shared with the other item views.

BOOL STileView::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_PAINT:
        Paint(reinterpret_cast<IRenderTarget*>(wParam));
        break;
    case WM_SIZE: {
        HandleSize(static_cast<UINT>(wParam), SIZE{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        if (!locator_) break;
        RECT client = GetClientArea();
        // The column count must be renewed first, since the total height and the tile positions
        // both depend on it.
        locator_->SetViewWidth(client.right - client.left);
        UpdateScrollRange();
        LayoutVisibleItems();
        break;
    }
    default: return SIndexedItemView::HandleSwndMessage(message, wParam, lParam, result);
    }
    msgHandled_ = TRUE;
    result = 0;
    return TRUE;
}

// Left and right step through the items one by one; the rest as in the other numbered views.
void STileView::HandleKey(UINT key) {
    if (key == VK_RIGHT) {
        // With nothing selected, -1 + 1 selects item 0.
        if (selected_ < GetItemCount() - 1) SelectByKey(selected_ + 1);
    } else if (key == VK_LEFT) {
        if (selected_ > 0) SelectByKey(selected_ - 1);
    } else {
        SIndexedItemView::HandleKey(key);
    }
}

}  // namespace LOOM
