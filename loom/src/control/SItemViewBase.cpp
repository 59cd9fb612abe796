/*
 * Manages the row panels of an item view: it creates and recycles them, paints them, works out the
 * scroll bars and routes input to them. Each live panel sits either in visible_ or in one of the
 * recycle lists, which are kept per template. Mouse messages go to the row that holds the capture,
 * otherwise to the row under the pointer, while keys and the wheel go to the selected row.
 * hoverPanel_ and capturePanel_ hold no reference of their own, so PutAway and DestroyAllPanels
 * clear them before a panel leaves the screen.
 */
#include "control/SItemViewBase.h"

#include <algorithm>

#include "ISlotFunctor.h"
#include "control/ControlValues.h"
#include "control/SItemPanel.h"

namespace LOOM {

namespace {

// The halves are read as signed, because during a capture the pointer may be left of or above the
// view: 0xFFFB means -5, not 65531.
POINT PointOf(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

LPARAM LParamOf(POINT point) { return MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)); }

bool IsButtonPress(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

bool IsButtonRelease(UINT message) { return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP; }

// A negative template index shares list 0.
size_t ListOf(int templateIndex) { return static_cast<size_t>(std::max(0, templateIndex)); }

}  // namespace

SItemViewBase::SItemViewBase() { SetAttrBit(kAttrFocusable, TRUE); }

// After WM_DESTROY the lists are already empty and this does nothing; it covers a view that never
// got the message.
SItemViewBase::~SItemViewBase() { DestroyAllPanels(); }

HRESULT SItemViewBase::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"wantTab")) {
        wantTab_ = ReadControlInt(value) != 0;
        return S_FALSE;
    }
    return SPanel::ApplyAttribute(name, value, loading);
}

// Rows.

void SItemViewBase::SetTemplate(pugi::xml_node element) {
    // User data tied to the old nodes must be dropped while they still exist, before reset frees
    // them.
    if (template_.first_child()) ForgetXmlUserData(template_.first_child());
    template_.reset();
    // The view keeps its own copy, so the caller's document need not outlive the call.
    template_.append_copy(element);
}

SItemPanel* SItemViewBase::TakePanel(int templateIndex) {
    const size_t list = ListOf(templateIndex);
    if (list >= recycle_.size()) recycle_.resize(list + 1);
    if (!recycle_[list].empty()) {
        // Taken from the front while PutAway adds at the back, so the panel idle for longest is
        // reused first.
        SItemPanel* panel = recycle_[list].front();
        recycle_[list].pop_front();
        return panel;
    }
    auto* panel = NewRef<SItemPanel>(this, pugi::xml_node(), this);
    if (!panel) return nullptr;
    // Subscribed once, at creation. The subscriptions stay with the panel through recycling and
    // must not be added again on reuse.
    panel->GetEventSet()->SubscribeEvent(EventItemPanelClick::EventID,
                                         MemberFunctionSlot<SItemViewBase>(&SItemViewBase::OnPanelClick, this));
    panel->GetEventSet()->SubscribeEvent(EventItemPanelDbclick::EventID,
                                         MemberFunctionSlot<SItemViewBase>(&SItemViewBase::OnPanelDbClick, this));
    return panel;
}

void SItemViewBase::PutAway(const Row& row) {
    SItemPanel* panel = row.panel;
    // The leave message goes out before the muting below, so that subscribers still learn that the
    // pointer has left the row.
    if ((panel->GetState() & kItemHover) || panel == hoverPanel_) panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    if (panel == hoverPanel_) hoverPanel_ = nullptr;
    if (panel == capturePanel_) capturePanel_ = nullptr;
    SEventSet* events = panel->GetEventSet();
    // Deselecting and hiding serve only the recycling: the item itself stays selected in the view,
    // so no event may report it.
    events->SetMuted(true);
    if (panel->GetState() & kItemSelected) {
        panel->ChangeItemState(0, kItemSelected);
        // Focus inside the row belongs to the item it showed and must not turn up in the next one.
        panel->GetFocusManager().MoveFocusTo(0);
    }
    panel->SetVisible(FALSE, FALSE);
    events->SetMuted(false);
    const size_t list = ListOf(row.templateIndex);
    if (list >= recycle_.size()) recycle_.resize(list + 1);
    recycle_[list].push_back(panel);
}

void SItemViewBase::DestroyAllPanels() {
    for (auto& list : recycle_) {
        for (SItemPanel* panel : list) panel->DestroySelf();
    }
    recycle_.clear();
    for (const Row& row : visible_) row.panel->DestroySelf();
    visible_.clear();
    hoverPanel_ = nullptr;
    if (capturePanel_) {
        capturePanel_ = nullptr;
        // The capture is released only if it still belongs to this view; another window may have
        // taken it since.
        if (container_ && container_->GetSwndCapture() == handle_) container_->ReleaseSwndCapture();
    }
}

void SItemViewBase::ResetRecycleLists(int templateCount) {
    // The old lists are dropped without destroying their panels, so DestroyAllPanels must have
    // emptied them first. At least one list remains, because ShowRow falls back to template 0.
    recycle_.assign(static_cast<size_t>(std::max(1, templateCount)), {});
}

void SItemViewBase::BroadcastToItems(UINT message, WPARAM wParam, LPARAM lParam) {
    for (const Row& row : visible_) row.panel->BroadcastMessage(message, wParam, lParam);
    // Idle panels get the message too, or a recycled row would come back with an old scale, colour
    // or language.
    for (auto& list : recycle_) {
        for (SItemPanel* panel : list) panel->BroadcastMessage(message, wParam, lParam);
    }
}

bool SItemViewBase::OnPanelClick(EventArgs* args) {
    if (auto* panel = dynamic_cast<SItemPanel*>(args->sender_)) OnRowClick(panel);
    return true;
}

bool SItemViewBase::OnPanelDbClick(EventArgs* args) {
    if (auto* panel = dynamic_cast<SItemPanel*>(args->sender_)) OnRowDbClick(panel);
    return true;
}

void SItemViewBase::SetItemCapture(SItemPanel* panel, BOOL capture) {
    if (capture) {
        // The view takes the capture in its container, then remembers the row, to which
        // HandleMouse sends what follows.
        if (container_) container_->SetSwndCapture(handle_);
        capturePanel_ = panel;
    } else {
        if (container_) container_->ReleaseSwndCapture();
        capturePanel_ = nullptr;
    }
}

void SItemViewBase::PaintRows(IRenderTarget* target, const RECT* area) {
    target->PushClipRect(area, RGN_AND);
    RECT clip;
    // The clip box covers both the area and what the target was already limited to, so rows
    // outside the part being repainted are skipped.
    target->GetClipBox(&clip);
    for (const Row& row : visible_) {
        RECT rect, meet;
        if (RowRect(row.panel, &rect) && IntersectRect(&meet, &rect, &clip)) row.panel->Draw(target, &rect);
    }
    target->PopClip();
}

void SItemViewBase::MoveSelectedBit(SItemPanel* from, SItemPanel* to) {
    if (from) {
        // Focus leaves the row that loses the selection, because keys go to the selected row. Both
        // panels may be null when their items are out of view.
        from->GetFocusManager().MoveFocusTo(0);
        from->ChangeItemState(0, kItemSelected);
        from->InvalidateArea(nullptr);
    }
    if (to) {
        to->ChangeItemState(kItemSelected, 0);
        to->InvalidateArea(nullptr);
    }
}

void SItemViewBase::SetScrollBars(int totalHeight, int totalWidth, int reservedTop) {
    // This must be the area before any scroll bars, since their width is taken off by hand below.
    RECT client = SWindow::GetClientArea();
    const int C = client.right - client.left;
    const int listHeight = std::max(0, static_cast<int>(client.bottom - client.top) - reservedTop);
    const int T = totalHeight;
    const int W = totalWidth;
    const int B = GetScrollBarWidth();
    BOOL vertical = FALSE, horizontal = FALSE;
    int vPage = listHeight, hPage = C;
    // No vertical bar is needed if the rows fit and would still fit above a horizontal bar, or if
    // no horizontal bar is needed. With height 100, bar 16, rows of 90 and content too wide, only
    // 84 would remain, so both bars appear.
    if (T <= listHeight && (listHeight >= T + B || C >= W)) {
        horizontal = C < W;
    } else {
        vertical = TRUE;
        // The vertical bar narrows the list, which can make a horizontal one necessary: width 200
        // less 16 leaves 184, too little for content 190 wide.
        if (C - B < W) {
            horizontal = TRUE;
            vPage = std::max(0, listHeight - B);
            hPage = std::max(0, C - B);
        }
    }
    ShowScrollBar(SSB_VERT, vertical);
    ShowScrollBar(SSB_HORZ, horizontal);
    siVer_.nMin = 0;
    // nMax is inclusive, hence the minus one. Without a bar the range equals the page and there is
    // nothing to scroll.
    siVer_.nMax = vertical ? T - 1 : listHeight - 1;
    siVer_.nPage = static_cast<UINT>(vPage);
    siHoz_.nMin = 0;
    siHoz_.nMax = horizontal ? W - 1 : C - 1;
    siHoz_.nPage = static_cast<UINT>(hPage);
    // Keeps the position if it is still valid. With 300 in rows and a page of 84 the last position
    // is 216, so 250 would be pulled back to it.
    siVer_.nPos = vertical ? std::min(siVer_.nPos, std::max(0, T - vPage)) : 0;
    siHoz_.nPos = horizontal ? std::min(siHoz_.nPos, std::max(0, W - hPage)) : 0;
    SetScrollPos(TRUE, siVer_.nPos, TRUE);
    SetScrollPos(FALSE, siHoz_.nPos, TRUE);
    // Bars may have come or gone, so the client area is worked out again before the repaint.
    SendSwndMessage(WM_NCCALCSIZE);
    Invalidate();
}

BOOL SItemViewBase::ScrollByKey(UINT key, bool* towardsStart) {
    UINT code = 0;
    switch (key) {
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_END: code = SB_BOTTOM; break;
    case VK_HOME: code = SB_TOP; break;
    // For other keys the direction is left unset, so the caller may read it only after TRUE.
    default: return FALSE;
    }
    *towardsStart = key == VK_PRIOR || key == VK_HOME;
    OnScroll(TRUE, code, 0);
    return TRUE;
}

// Input.

LPARAM SItemViewBase::ToPanel(SItemPanel* panel, LPARAM lParam) const {
    RECT rect;
    if (!RowRect(panel, &rect)) return lParam;
    POINT point = PointOf(lParam);
    // For a row at left 0 and top 40, the view's point 10, 45 becomes 10, 5.
    return LParamOf(POINT{point.x - rect.left, point.y - rect.top});
}

SItemPanel* SItemViewBase::HitTestItem(POINT& point) const {
    for (const Row& row : visible_) {
        RECT rect;
        // PtInRect leaves out the right and bottom edges, so a point on the border of two
        // adjoining rows belongs to the lower one. point is moved into row coordinates only on a
        // hit.
        if (!RowRect(row.panel, &rect) || !PtInRect(&rect, point)) continue;
        point.x -= rect.left;
        point.y -= rect.top;
        return row.panel;
    }
    return nullptr;
}

BOOL SItemViewBase::PassToSelectedRow(UINT message, WPARAM wParam, LPARAM lParam) {
    SItemPanel* panel = SelectedPanel();
    if (!panel) return FALSE;
    panel->DoFrameEvent(message, wParam, lParam);
    // The result tells whether the row took the message; if not, the caller goes on with its own
    // handling.
    return panel->IsMsgHandled();
}

BOOL SItemViewBase::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (HandleItemViewMessage(message, wParam, lParam, result)) {
        msgHandled_ = TRUE;
        return TRUE;
    }
    return SPanel::HandleSwndMessage(message, wParam, lParam, result);
}

BOOL SItemViewBase::HandleItemViewMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_DESTROY:
        // The adapter goes first, so that no change in the data can ask for rows while they are
        // being destroyed. FALSE lets the base class handle the message as well.
        DetachAdapter();
        DestroyAllPanels();
        return FALSE;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The view settles its own focus first; then the selected row gets back, or saves, the
        // window that had it inside the row.
        SPanel::HandleSwndMessage(message, wParam, lParam, result);
        if (SItemPanel* panel = SelectedPanel()) {
            if (message == WM_SETFOCUS) panel->GetFocusManager().RestoreSavedFocus();
            else panel->GetFocusManager().SaveFocus();
        }
        return TRUE;
    case WM_MOUSEWHEEL:
        if (SItemPanel* panel = SelectedPanel()) {
            // The selected row may use the wheel first; a result of 0 means it did not, and the
            // view scrolls.
            if (panel->DoFrameEvent(message, wParam, ToPanel(panel, lParam)) != 0) return TRUE;
        }
        result = SPanel::HandleMouseWheel(message, wParam, lParam);
        return TRUE;
    case WM_KEYDOWN:
        if (!HasAdapter()) return FALSE;
        HandleKeyDown(wParam, lParam);
        return TRUE;
    case WM_MOUSELEAVE:
        SPanel::HandleSwndMessage(message, wParam, lParam, result);
        SetHoverPanel(nullptr, 0, POINT{});
        return TRUE;
    default: break;
    }
    // WM_KEYDOWN was handled above, so this range holds the remaining key and character messages.
    // They are offered to the selected row, and the base class gets what it does not take.
    const bool key = message >= WM_KEYUP && message <= WM_KEYLAST;
    const bool ime = message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_COMPOSITION;
    if (key || ime) return HasAdapter() && PassToSelectedRow(message, wParam, lParam);
    // The horizontal wheel stays with the view: it scrolls, no row takes it.
    if (message >= WM_MOUSEFIRST && message <= WM_XBUTTONDBLCLK && HasAdapter()) {
        HandleMouse(message, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

void SItemViewBase::HandleKeyDown(WPARAM wParam, LPARAM lParam) {
    // With wantTab_ set, the selected row is offered each key, not only Tab, before the view uses
    // it to move the selection.
    if (wantTab_ && PassToSelectedRow(WM_KEYDOWN, wParam, lParam)) return;
    const UINT key = static_cast<UINT>(wParam);
    if (key == VK_ESCAPE || key == VK_RETURN) {
        // Escape and Return do nothing in the list itself and go to the owner, if there is one.
        if (SWindow* owner = GetOwner()) owner->SendSwndMessage(WM_KEYDOWN, wParam, lParam);
        return;
    }
    HandleKey(key);
}

void SItemViewBase::SetHoverPanel(SItemPanel* panel, WPARAM wParam, POINT local) {
    if (panel == hoverPanel_) return;
    // A subscriber of the rows' events may reload the rows: both panels stay alive meanwhile.
    SRefPtr<SItemPanel> hold(panel);
    if (SRefPtr<SItemPanel> old = hoverPanel_) {
        // Cleared before the leave message, so that code called from it no longer sees the old row
        // as hovered.
        hoverPanel_ = nullptr;
        old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        old->InvalidateArea(nullptr);
    }
    hoverPanel_ = panel;
    if (panel) {
        panel->DoFrameEvent(WM_MOUSEHOVER, wParam, LParamOf(local));
        panel->InvalidateArea(nullptr);
    }
}

void SItemViewBase::HandleMouse(UINT message, WPARAM wParam, LPARAM lParam) {
    // Handlers called from here may release the view, which is still used after they return.
    SRefPtr<SWindow> hold(this);
    if (SRefPtr<SItemPanel> captured = capturePanel_) {
        // While a row has the capture it gets the messages without a hit test, even when the
        // pointer is outside it, and hovering does not change.
        captured->DoFrameEvent(message, wParam, ToPanel(captured, lParam));
        return;
    }
    LRESULT ignored = 0;
    if (IsButtonPress(message)) {
        POINT point = PointOf(lParam);
        // The test works on a copy of the point; the rows are searched again below.
        if (!HitTestItem(point)) OnPressBesideRows();
        SPanel::HandleSwndMessage(message, wParam, lParam, ignored);
    }
    // Found after the press's own handling, which may have moved or rebuilt the rows.
    POINT local = PointOf(lParam);
    SetHoverPanel(HitTestItem(local), wParam, local);
    // local is in row coordinates here, as the hit test has moved it. The panel is read from the
    // field again because the hover events may have changed it.
    if (SRefPtr<SItemPanel> hover = hoverPanel_) hover->DoFrameEvent(message, wParam, LParamOf(local));
    // A release reaches the row before the view's own handling, whereas a press is handled by the
    // view first.
    if (IsButtonRelease(message)) SPanel::HandleSwndMessage(message, wParam, lParam, ignored);
}

BOOL SItemViewBase::UpdateCursor(POINT point) {
    SItemPanel* panel = capturePanel_ ? capturePanel_ : hoverPanel_;
    // The row with the capture decides before the hovered one; a nonzero answer means that it has
    // dealt with the cursor.
    if (panel && panel->DoFrameEvent(WM_SETCURSOR, 0, ToPanel(panel, LParamOf(point)))) return TRUE;
    return SPanel::UpdateCursor(point);
}

// The row answers in view coordinates: it knows its own place.
BOOL SItemViewBase::QueryTipInfo(POINT point, WindowTipInfo* info) {
    if (hoverPanel_) return hoverPanel_->QueryTipInfo(point, info);
    return SPanel::QueryTipInfo(point, info);
}

// Scale, colour and language reach the rows, shown or idle.

void SItemViewBase::ApplyColorize(COLORREF colour) {
    SPanel::ApplyColorize(colour);
    BroadcastToItems(UM_SETCOLORIZE, colour);
}

int SItemViewBase::RetranslateTexts() {
    // The result is that of the view alone; the rows do not add to it.
    const int result = SPanel::RetranslateTexts();
    BroadcastToItems(UM_SETLANGUAGE);
    return result;
}

void SItemViewBase::ApplyScale(int scale) {
    SPanel::ApplyScale(scale);
    BroadcastToItems(UM_SETSCALE, static_cast<WPARAM>(scale));
}

}  // namespace LOOM
