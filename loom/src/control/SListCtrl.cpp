/*
 * Shows rows of sub-items in columns taken from a header child, with selection, check boxes and
 * scrolling in both directions. The header owns the columns; each row keeps its sub-items by the
 * column's order number, which is not the column's place in the header. rows_, the header's total
 * width and the list's size feed UpdateScrollBar, which sets vOffset_ and hOffset_, and hit
 * testing and header placement start from these two. Mouse presses go through HitTestRow to
 * SelectItem, which asks subscribers first, then marks rows and moves anchor_. Changes to rows or
 * columns must end in UpdateScrollBar, so that the offsets stay within range.
 */
#include "control/SListCtrl.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <memory>

#include "ISlotFunctor.h"
#include "SLog.h"
#include "SNamedValueResolve.h"
#include "control/ControlValues.h"
#include "control/HeaderEvents.h"
#include "control/ListCtrlEvents.h"

namespace LOOM {

namespace {

// Copies text into a buffer from malloc, which the FreeText deleter has to give back in the
// matching way. Null text becomes an empty string, while a null result means that memory ran out,
// with the length set to 0.
std::unique_ptr<wchar_t, ListSubItem::FreeText> CopyText(const wchar_t* text, int* length) {
    size_t n = text ? std::wcslen(text) : 0;
    std::unique_ptr<wchar_t, ListSubItem::FreeText> copy(static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t))));
    if (!copy) {
        *length = 0;
        return copy;
    }
    if (n) std::wmemcpy(copy.get(), text, n);
    copy.get()[n] = 0;
    *length = static_cast<int>(n);
    return copy;
}

}  // namespace

SListCtrl::SListCtrl() {
    SetAttrBit(kAttrFocusable, TRUE);
    SetAttrBit(kAttrClipClient, TRUE);
    checkSkin_ = SystemSkin(L"_skin.sys.checkbox");
    eventSet_.RegisterEvent(EventLCSelChanging::EventID, L"on_listctrl_sel_changing");
    eventSet_.RegisterEvent(EventLCSelChanged::EventID, L"on_listctrl_sel_changed");
    eventSet_.RegisterEvent(EventLCItemDeleted::EventID, L"on_listctrl_del_item");
    eventSet_.RegisterEvent(EventLCDbClick::EventID, L"on_listctrl_item_dbclick");
}

SListCtrl::~SListCtrl() = default;

BOOL SListCtrl::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"listctrl") == 0) || SPanel::IsClassName(name);
}

HRESULT SListCtrl::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    struct IntAttr {
        const wchar_t* name;
        int* member;
        HRESULT result;
    } const ints[] = {{L"headerHeight", &headerHeight_, S_FALSE}, {L"itemHeight", &itemHeight_, S_FALSE},
                      {L"icon-x", &iconX_, S_FALSE},           {L"icon-y", &iconY_, S_FALSE},
                      {L"text-x", &textX_, S_FALSE},           {L"text-y", &textY_, S_FALSE},
                      {L"hotTrack", &hotTrack_, S_FALSE},      {L"checkBox", &checkBox_, S_OK},
                      {L"multiSelection", &multiSelection_, S_OK}};
    // Both limits are applied after whichever number was set, so the two heights are valid
    // whenever the geometry code runs.
    for (const IntAttr& a : ints) {
        if (!AttributeNameIs(name, a.name)) continue;
        *a.member = ReadControlInt(value);
        if (itemHeight_ < 1) itemHeight_ = 1;  // rows are found by dividing by it
        if (headerHeight_ < 0) headerHeight_ = 0;
        return a.result;
    }
    struct SkinAttr {
        const wchar_t* name;
        ISkinObj** slot;
    } const skins[] = {{L"itemSkin", &itemSkin_}, {L"iconSkin", &iconSkin_}, {L"checkSkin", &checkSkin_}};
    for (const SkinAttr& s : skins) {
        if (!AttributeNameIs(name, s.name)) continue;
        ApplySkinAttr(*s.slot, value);
        return S_OK;
    }
    struct ColourAttr {
        const wchar_t* name;
        COLORREF* member;
    } const colours[] = {{L"colorItemBkgnd", &colorItemBkgnd_},       {L"colorItemBkgnd2", &colorItemBkgnd2_},
                         {L"colorItemSelBkgnd", &colorItemSelBkgnd_}, {L"colorItemHotBkgnd", &colorItemHotBkgnd_},
                         {L"colorText", &colorText_},                 {L"colorSelText", &colorSelText_}};
    for (const ColourAttr& c : colours) {
        if (!AttributeNameIs(name, c.name)) continue;
        if (value.IsEmpty()) return E_FAIL;
        *c.member = ResolveColorValue(value);
        return S_FALSE;
    }
    return SPanel::ApplyAttribute(name, value, loading);
}

BOOL SListCtrl::CreateChildrenFromXml(pugi::xml_node element) {
    if (!SPanel::CreateChildrenFromXml(element)) return FALSE;
    // The first header child is taken. The cast relies on the class name check just before it.
    for (SWindow* child = GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
        if (child->IsClassName(L"header")) {
            header_ = static_cast<SHeaderCtrl*>(child);
            break;
        }
    }
    // Columns live in the header, so a list without one fails to load.
    if (!header_) {
        LOOM_LOG(kLogWarning, "LOOM::SListCtrl::CreateChildrenFromXml", "list \"%S\" has no header",
                 static_cast<const wchar_t*>(name_));
        return FALSE;
    }
    wchar_t pos[64];
    std::swprintf(pos, 64, L"0,0,-0,%d", headerHeight_);
    header_->ApplyAttribute(L"pos", pos, TRUE);
    // The header reports its changes by event, and these two subscriptions keep the rows below in
    // step with it.
    header_->GetEventSet()->SubscribeEvent(EventHeaderItemChanging::EventID,
                                           MemberFunctionSlot<SListCtrl>(&SListCtrl::OnHeaderItemChanging, this));
    header_->GetEventSet()->SubscribeEvent(EventHeaderItemSwap::EventID,
                                           MemberFunctionSlot<SListCtrl>(&SListCtrl::OnHeaderItemSwap, this));
    return TRUE;
}

bool SListCtrl::OnHeaderItemChanging(EventArgs*) {
    // A column's new width changes the total width, so the bars and offsets are settled before the
    // rows are redrawn.
    UpdateScrollBar();
    RECT list = GetListRect();
    InvalidateArea(&list);
    return true;
}

bool SListCtrl::OnHeaderItemSwap(EventArgs*) {
    // Swapping changes the order and not the total width, so a redraw is enough here.
    RECT list = GetListRect();
    InvalidateArea(&list);
    return true;
}

void SListCtrl::ArrangeChildren() {
    SPanel::ArrangeChildren();
    // The base lays the header out from its position attribute, which knows nothing of scrolling,
    // so the horizontal offset is applied again afterwards.
    UpdateHeaderPosition();
}

// Geometry.

RECT SListCtrl::GetListRect() const {
    RECT rect = GetClientArea();
    // Limited to the bottom edge, so a list lower than its header has an empty row area and not a
    // negative one.
    rect.top = std::min(rect.bottom, rect.top + headerHeight_);
    return rect;
}

void SListCtrl::UpdateHeaderPosition() {
    if (!header_) return;
    RECT client = GetClientArea();
    // The left edge moves out by the scroll offset while the right edge stays: an offset of 30
    // puts the left edge at -30 for a client area starting at 0, and the columns scroll along with
    // the rows.
    RECT rect{client.left - hOffset_, client.top, client.right, client.top + headerHeight_};
    header_->Move(&rect);
}

int SListCtrl::GetColumnCount() const { return header_ ? header_->GetItemCount() : 0; }

// Without columns the list counts as empty even if rows_ still holds rows. Code that must reach
// those rows, such as deletion and item data, uses RowCount instead.
int SListCtrl::GetItemCount() const { return GetColumnCount() == 0 ? 0 : RowCount(); }

int SListCtrl::GetCountPerPage(BOOL partial) const {
    RECT list = GetListRect();
    int height = list.bottom - list.top;
    // A row area of 105 with rows of 20 holds 5 whole rows, or 6 with the partial one. The result
    // is at least 1 even when no row fits.
    int count = height / itemHeight_;
    if (partial && height % itemHeight_) ++count;
    return std::max(1, count);
}

int SListCtrl::HitTestRow(POINT point) const {
    RECT list = GetListRect();
    if (point.y < list.top) return -1;
    // With vOffset_ at 40, rows of 20 and a point 15 below the list's top, 55 / 20 gives row 2.
    // The x coordinate plays no part, so a press to the right of the last column still hits the
    // row.
    int row = (vOffset_ + point.y - list.top) / itemHeight_;
    return row < GetItemCount() ? row : -1;
}

int SListCtrl::FirstColumnLeft() const { return GetClientArea().left + 4 - hOffset_; }

BOOL SListCtrl::IsOnCheckBox(POINT point) const {
    if (!checkBox_) return FALSE;
    // Tests the horizontal position alone, since the caller has already found the row. The box
    // moves with the columns, and its right edge is no longer part of it.
    int left = FirstColumnLeft() + 3;
    int width = SkinPartSize(checkSkin_, kFallbackBoxSize).cx;
    return point.x >= left && point.x < left + width;
}

// The scroll bars follow the rows' height and the header's width.
void SListCtrl::UpdateScrollBar() {
    // Measured with the base class's client area, because the room for the bars is worked out and
    // taken off below.
    RECT client = SWindow::GetClientArea();
    const int w = client.right - client.left;
    const int h = std::max(0, static_cast<int>(client.bottom - client.top) - headerHeight_);
    const int W = header_ ? header_->GetTotalWidth() : 0;
    const int H = GetItemCount() * itemHeight_;
    const int s = GetScrollBarWidth();
    BOOL vertical = FALSE, horizontal = FALSE;
    int vPage = h, hPage = w;
    // Each bar takes room from the other, so one can make the other necessary. With h = 100, s =
    // 16 and rows 90 high, no vertical bar is needed while the columns fit; if they do not, the
    // horizontal bar leaves 84 and both bars appear.
    if (H <= h && (H + s <= h || W <= w)) {
        horizontal = w < W;
    } else {
        vertical = TRUE;
        horizontal = w - s < W;
        int height = horizontal ? std::max(0, h - s) : h;
        // A page is cut down to whole rows, but is at least one: a height of 105 with rows of 20
        // gives 100. The largest offset, H - vPage, then falls on a row boundary.
        vPage = std::max(itemHeight_, height / itemHeight_ * itemHeight_);
        if (horizontal) hPage = std::max(0, w - s);
    }
    ShowScrollBar(SSB_VERT, vertical);
    ShowScrollBar(SSB_HORZ, horizontal);
    siVer_.nMin = 0;
    // The range includes its last value, hence the -1.
    siVer_.nMax = vertical ? H - 1 : h - 1;
    siVer_.nPage = static_cast<UINT>(vertical ? vPage : h);
    siHoz_.nMin = 0;
    siHoz_.nMax = horizontal ? W - 1 : w - 1;
    siHoz_.nPage = static_cast<UINT>(hPage);
    // Pulls the offsets back into range after rows or columns have gone, and to 0 when there is no
    // bar.
    vOffset_ = vertical ? std::max(0, std::min(vOffset_, H - vPage)) : 0;
    hOffset_ = horizontal ? std::max(0, std::min(hOffset_, W - hPage)) : 0;
    siVer_.nPos = vOffset_;
    siHoz_.nPos = hOffset_;
    SetScrollPos(TRUE, vOffset_, TRUE);
    SetScrollPos(FALSE, hOffset_, TRUE);
    // The bars may have come or gone, so the client area is recalculated before the header is
    // placed in it.
    SendSwndMessage(WM_NCCALCSIZE);
    UpdateHeaderPosition();
    Invalidate();
}

BOOL SListCtrl::OnScroll(BOOL vertical, UINT code, int position) {
    // The base moves the bar first, and the offset is then read back from it, so the two cannot
    // disagree.
    BOOL changed = SPanel::OnScroll(vertical, code, position);
    if (vertical) {
        vOffset_ = GetScrollPos(TRUE);
    } else {
        hOffset_ = GetScrollPos(FALSE);
        UpdateHeaderPosition();
    }
    Invalidate();
    // While the thumb is dragged the list is painted at once and follows the mouse.
    if (code == SB_THUMBTRACK) UpdateNow();
    return changed;
}

// Rows and columns.

int SListCtrl::InsertColumn(int index, const wchar_t* text, int width, LPARAM data) {
    if (!header_) return -1;
    const int old = GetColumnCount();
    // Every row gets a sub-item for the new column's order, which is the old count.
    for (ListRow& row : rows_) row.subItems.resize(old + 1);
    // The rows have grown before this call, so once the header counts the new column, each row
    // already has a sub-item for it.
    int at = header_->InsertItem(index, text, SLayoutSize(static_cast<float>(width), SLayoutSize::px), data);
    UpdateScrollBar();
    return at;
}

// The index is a place in the header, while sub-items are stored by order, so the order is asked
// for first. If the column at place 0 has order 2, sub-item 2 is erased from each row. This has to
// happen before DeleteItem, after which the header can no longer tell.
BOOL SListCtrl::DeleteColumn(int index) {
    HeaderItem item;
    item.mask = SHDI_ORDER;
    if (!header_ || !header_->GetItem(index, &item)) return FALSE;
    for (ListRow& row : rows_) {
        if (item.order < static_cast<int>(row.subItems.size())) row.subItems.erase(row.subItems.begin() + item.order);
    }
    header_->DeleteItem(index);
    UpdateScrollBar();
    return TRUE;
}

int SListCtrl::InsertItem(int row, const wchar_t* text, int image) {
    const int columns = GetColumnCount();
    if (columns == 0) return -1;
    // A row number outside the list appends.
    if (row < 0 || row > RowCount()) row = RowCount();
    ListRow record;
    record.subItems.resize(columns);
    rows_.insert(rows_.begin() + row, std::move(record));
    // The first column in the header's order shows the row's own text.
    HeaderItem first;
    first.mask = SHDI_ORDER;
    header_->GetItem(0, &first);
    SetSubItemText(row, first.order, text, image);
    // The anchor stays with its row: an anchor at 2 becomes 3 after an insert at 1.
    if (anchor_ >= row) ++anchor_;
    UpdateScrollBar();
    return row;
}

BOOL SListCtrl::SetSubItemText(int row, int column, const wchar_t* text, int image) {
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return FALSE;
    ListSubItem& sub = rows_[row].subItems[column];
    int length = 0;
    // The copy is made before the old text is dropped. A failed allocation therefore leaves the
    // cell unchanged, and the caller may pass the cell's own current text.
    auto copy = CopyText(text, &length);
    if (!copy) return FALSE;
    sub.text = std::move(copy);
    sub.textLength = length;
    sub.image = image;
    RedrawItem(row);
    return TRUE;
}

// The pointer belongs to the cell and lasts until its text is replaced or its row or column is
// deleted. A bad row or column gives null, a cell without text an empty string.
const wchar_t* SListCtrl::GetSubItemText(int row, int column) const {
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return nullptr;
    const wchar_t* text = rows_[row].subItems[column].text.get();
    return text ? text : L"";
}

BOOL SListCtrl::DeleteItem(int row) {
    if (row < 0 || row >= RowCount()) return FALSE;
    // Fired while the row still exists, so subscribers can read it and free what its data refers
    // to.
    EventLCItemDeleted deleted(this);
    deleted.row_ = row;
    deleted.data_ = rows_[row].data;
    FireEvent(&deleted);
    rows_.erase(rows_.begin() + row);
    // Deleting the anchor row leaves no anchor, and one further down moves up by one.
    if (anchor_ == row) anchor_ = -1;
    else if (anchor_ > row) --anchor_;
    if (hover_ >= RowCount()) hover_ = -1;
    UpdateScrollBar();
    return TRUE;
}

void SListCtrl::DeleteAllItems() {
    anchor_ = -1;
    hover_ = -1;
    // Each row is announced before any is removed, so the row numbers in the events match the list
    // as it was.
    for (int r = 0; r < RowCount(); ++r) {
        EventLCItemDeleted deleted(this);
        deleted.row_ = r;
        deleted.data_ = rows_[r].data;
        FireEvent(&deleted);
    }
    rows_.clear();
    UpdateScrollBar();
}

BOOL SListCtrl::SetItemData(int row, LPARAM data) {
    if (row < 0 || row >= RowCount()) return FALSE;
    rows_[row].data = data;
    return TRUE;
}

LPARAM SListCtrl::GetItemData(int row) const {
    // A bad row also gives 0, which a caller cannot tell from a stored 0.
    return row >= 0 && row < RowCount() ? rows_[row].data : 0;
}

BOOL SListCtrl::IsItemSelected(int row) const {
    return row >= 0 && row < RowCount() && rows_[row].selected != 0;
}

// Selection.

void SListCtrl::SetRowSelected(int row, bool selected) {
    // Rows already in the wanted state are skipped, which saves redraws when SelectItem runs over
    // the whole list. A row of -1 is ignored, and SelectItem relies on that.
    if (row < 0 || row >= RowCount() || (rows_[row].selected != 0) == selected) return;
    rows_[row].selected = selected ? 1 : 0;
    RedrawItem(row);
}

// The check box toggles one row, Ctrl toggles one row and keeps the others, Shift selects a range,
// and a plain press selects one row alone. Ctrl and Shift count only in lists with multiple
// selection or check boxes; elsewhere a press is a plain one.
void SListCtrl::SelectItem(int oldRow, int newRow, BOOL fromCheckBox, UINT keys) {
    if (newRow >= GetItemCount()) newRow = -1;
    EventLCSelChanging changing(this);
    changing.newSel_ = newRow;
    changing.oldSel_ = oldRow;
    FireEvent(&changing);
    if (changing.cancel_) return;
    const bool extended = multiSelection_ || checkBox_;
    const bool ctrl = (keys & MK_CONTROL) != 0;
    const bool shift = (keys & MK_SHIFT) != 0;
    if (fromCheckBox) {
        if (newRow >= 0) {
            SetRowSelected(newRow, rows_[newRow].selected == 0);
            anchor_ = newRow;
        }
    } else if (!extended || !ctrl) {
        if (extended && shift) {
            // The range from the anchor to the clicked row; a press below the rows keeps all.
            if (newRow >= 0) {
                // oldRow is the anchor the mouse handlers pass in, or row 0 if there is none. With
                // the anchor at 5, Shift on row 2 selects 2 to 5 and clears the rest. The anchor
                // does not move, so the next Shift press starts from 5 again.
                int from = std::min(oldRow < 0 ? 0 : oldRow, GetItemCount() - 1);
                int low = std::min(from, newRow), high = std::max(from, newRow);
                for (int r = 0; r < GetItemCount(); ++r) SetRowSelected(r, r >= low && r <= high);
            }
        } else {
            // With newRow at -1 this clears all rows and the anchor, which is how a press below
            // the rows deselects.
            for (int r = 0; r < GetItemCount(); ++r) {
                if (r != newRow) SetRowSelected(r, false);
            }
            SetRowSelected(newRow, true);
            anchor_ = newRow;
        }
    } else if (newRow >= 0) {
        SetRowSelected(newRow, rows_[newRow].selected == 0);
        anchor_ = newRow;
    }
    // Sent whenever the change was not cancelled, even if no row's state differs.
    EventLCSelChanged changed(this);
    changed.newSel_ = newRow;
    changed.oldSel_ = oldRow;
    FireEvent(&changed);
}

// Mouse.

BOOL SListCtrl::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    msgHandled_ = TRUE;
    result = 0;
    // The casts to short keep the sign, so points left of or above the origin stay negative.
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    // Rows are announced as deleted and dropped before the base takes the window apart.
    case WM_DESTROY: DeleteAllItems(); break;
    case WM_SIZE:
        SPanel::HandleSwndMessage(message, wParam, lParam, result);
        UpdateScrollBar();
        UpdateHeaderPosition();
        return TRUE;
    case WM_LBUTTONDOWN:
        SPanel::HandleSwndMessage(message, wParam, lParam, result);
        // Presses on the scroll bars or border are left to the base and do not touch the
        // selection.
        if (!IsNonClientPoint(point)) OnLButtonDown(point, static_cast<UINT>(wParam));
        return TRUE;
    case WM_LBUTTONDBLCLK: OnLButtonDbClick(point); return TRUE;
    // Goes on to the base afterwards, which handles the move as well.
    case WM_MOUSEMOVE: OnMouseMove(point); break;
    case WM_MOUSELEAVE:
        if (hotTrack_ && hover_ >= 0) {
            int old = hover_;
            hover_ = -1;
            RedrawItem(old);
        }
        break;
    default: break;
    }
    return SPanel::HandleSwndMessage(message, wParam, lParam, result);
}

void SListCtrl::OnLButtonDown(POINT point, UINT keys) {
    RECT list = GetListRect();
    if (point.y < list.top) return;  // on the header's strip
    int row = HitTestRow(point);
    hover_ = row;
    // Below the rows with no anchor there is nothing to deselect, so no events are sent.
    if (row < 0 && anchor_ < 0) return;
    SelectItem(anchor_, row, row >= 0 && IsOnCheckBox(point), keys);
}

void SListCtrl::OnLButtonDbClick(POINT point) {
    int row = HitTestRow(point);
    if (row < 0) return;
    // The anchor row was normally selected by the first press, so a double click selects again
    // only when it hits another row.
    if (row != anchor_) SelectItem(anchor_, row, FALSE, 0);
    EventLCDbClick click(this);
    click.row_ = row;
    FireEvent(&click);
}

void SListCtrl::OnMouseMove(POINT point) {
    if (!hotTrack_) return;
    int row = HitTestRow(point);
    // Moves within one row cause no redraw.
    if (row == hover_) return;
    int old = hover_;
    hover_ = row;
    RedrawItem(old);
    RedrawItem(row);
}

}  // namespace LOOM
