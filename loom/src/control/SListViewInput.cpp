// The list view's messages: painting the visible rows, sizing, the mouse passed on to the row
// under it (or to the row holding the capture), the keyboard's selection moves, focus, wheel
// and destruction.
#include <windowsx.h>

#include "control/SListView.h"

namespace LOOM {

namespace {

// The signed macros matter: during capture the mouse may be left of or above the view, giving
// negative coordinates.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }
// Each coordinate is cut to 16 bits, and PointOf restores the sign: -5 is packed as 0xFFFB and
// read back as -5.
LPARAM PackPoint(POINT point) { return MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)); }

bool IsButtonPress(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

bool IsButtonRelease(UINT message) {
    return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
}

}  // namespace

void SListView::Paint(IRenderTarget* target) {
    if (!target) return;
    if (dataInvalidated_) {
        dataInvalidated_ = FALSE;
        // The layout has to run before firstVisible_ and visible_ are read below, as it replaces
        // both.
        LayoutVisibleItems();
    }
    PaintState state;
    PreparePaint(target, state);
    if (firstVisible_ >= 0 && locator_) {
        const RECT client = GetClientArea();
        target->PushClipRect(&client, RGN_AND);
        RECT clip;
        target->GetClipBox(&clip);
        int y = client.top + locator_->ItemToPosition(firstVisible_) - siVer_.nPos;
        const int divider = locator_->GetDividerSize();
        for (const ItemInfo& item : visible_) {
            // The height comes from the locator, the same source the layout uses, so painted rows
            // and scroll positions stay in step.
            const RECT row{client.left, y, client.right, y + locator_->GetItemHeight(item.panel->GetItemIndex())};
            RECT shown;
            if (IntersectRect(&shown, &row, &clip)) item.panel->Draw(target, &row);
            const RECT line{client.left, row.bottom, client.right, row.bottom + divider};
            if (dividerSkin_ && divider > 0) dividerSkin_->DrawPart(target, &line, 0);
            y = line.bottom;
        }
        target->PopClip();
    }
    FinishPaint(target, state);
}

void SListView::SetHoverPanel(SItemPanel* panel, WPARAM wParam, POINT local) {
    // Moving within one row ends here, so the row gets leave and hover events only when the
    // hovered panel changes.
    if (panel == hoverPanel_) return;
    // A subscriber of the rows' events may reload the list: both panels stay alive meanwhile.
    SRefPtr<SItemPanel> hold(panel);
    if (SRefPtr<SItemPanel> old = hoverPanel_) {
        old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        old->SWindow::InvalidateArea(nullptr);
    }
    hoverPanel_ = panel;
    if (panel) {
        panel->DoFrameEvent(WM_MOUSEHOVER, wParam, PackPoint(local));
        panel->SWindow::InvalidateArea(nullptr);
    }
}

// Sends a mouse message to the row holding the capture or, failing that, to the row under the
// mouse, after updating the hover. Without an adapter there are no rows to serve and the panel's
// own handling takes over.
BOOL SListView::HandleMouse(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (!adapter_) return SPanel::HandleSwndMessage(message, wParam, lParam, result);
    // A row's handler may release the view, so this reference keeps it alive until the method
    // ends.
    SRefPtr<SWindow> hold(this);
    msgHandled_ = TRUE;
    result = 0;
    if (SRefPtr<SItemPanel> captured = capturePanel_) {
        RECT row;
        GetItemRect(captured, row);
        const POINT point = PointOf(lParam);
        // The captured row gets the message even when the mouse is outside it, in coordinates
        // relative to its own corner. At y 130 with the row's top at 100, it sees 30. Hit testing
        // and hover changes are skipped meanwhile.
        captured->DoFrameEvent(message, wParam, PackPoint(POINT{point.x - row.left, point.y - row.top}));
        return TRUE;
    }
    LRESULT ignored = 0;
    // The view handles a press before the row does and a release after it, so the row's handlers
    // run between the two. The result goes to ignored, leaving the caller's at 0.
    if (IsButtonPress(message)) SPanel::HandleSwndMessage(message, wParam, lParam, ignored);
    POINT local = PointOf(lParam);
    SItemPanel* hit = HitTestItem(local);
    SetHoverPanel(hit, wParam, local);
    // hoverPanel_ is read again instead of using hit, because the leave and hover events just sent
    // may have changed it.
    if (SRefPtr<SItemPanel> hover = hoverPanel_) hover->DoFrameEvent(message, wParam, PackPoint(local));
    if (IsButtonRelease(message)) SPanel::HandleSwndMessage(message, wParam, lParam, ignored);
    msgHandled_ = TRUE;
    result = 0;
    return TRUE;
}

// Returns FALSE when the selected row has no panel, for instance when it is scrolled out of view,
// or when the row did not handle the message. The caller then goes on with its own handling.
BOOL SListView::PassToSelectedRow(UINT message, WPARAM wParam, LPARAM lParam) {
    SItemPanel* panel = FindItemPanel(selected_);
    if (!panel) return FALSE;
    panel->DoFrameEvent(message, wParam, lParam);
    return panel->IsMsgHandled();
}

void SListView::SelectByKey(int index) {
    // Scrolling comes first so that the row is laid out by the time it is selected.
    EnsureVisible(index);
    SelectItem(index, false);
}

void SListView::HandleKeyDown(UINT key, WPARAM wParam, LPARAM lParam) {
    // With wantTab_ set, the selected row sees the key first, and one it handles does not move the
    // selection.
    if (wantTab_ && selected_ >= 0 && PassToSelectedRow(WM_KEYDOWN, wParam, lParam)) return;
    const int count = GetItemCount();
    switch (key) {
        case VK_ESCAPE:
        case VK_RETURN:
            if (SWindow* owner = GetOwner()) owner->SendSwndMessage(WM_KEYDOWN, wParam, lParam);
            break;
        case VK_DOWN:
            // selected_ is -1 when nothing is selected, so Down then picks row 0. In an empty list
            // the test is -1 < -1 and nothing happens.
            if (selected_ < count - 1) SelectByKey(selected_ < 0 ? 0 : selected_ + 1);
            break;
        case VK_UP:
            if (selected_ > 0) SelectByKey(selected_ - 1);
            break;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME: {
            const UINT code = key == VK_PRIOR ? SB_PAGEUP : key == VK_NEXT ? SB_PAGEDOWN : key == VK_END ? SB_BOTTOM : SB_TOP;
            OnScroll(TRUE, code, 0);
            if (visible_.empty()) break;
            const bool first = key == VK_PRIOR || key == VK_HOME;
            // The scroll above has already laid out the new page, so these are its edge rows: with
            // firstVisible_ at 10 and five rows, End or Page Down picks 14. SelectByKey then
            // brings a cut row fully into view.
            SelectByKey(first ? firstVisible_ : firstVisible_ + GetVisibleItemCount() - 1);
            break;
        }
        default:
            break;
    }
}

BOOL SListView::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_PAINT:
            Paint(reinterpret_cast<IRenderTarget*>(wParam));
            msgHandled_ = TRUE;
            result = 0;
            return TRUE;
        case WM_SIZE: {
            HandleSize(static_cast<UINT>(wParam), SIZE{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // The range is updated before the width is read, as a bar that appears or goes away
            // can change the client area.
            UpdateScrollRange();
            const RECT client = GetClientArea();
            for (const ItemInfo& item : visible_) {
                const int height = locator_ ? locator_->GetItemHeight(item.panel->GetItemIndex()) : 0;
                const RECT rect{0, 0, client.right - client.left, height};
                item.panel->Move(&rect);
            }
            LayoutVisibleItems();
            msgHandled_ = TRUE;
            result = 0;
            return TRUE;
        }
        case WM_DESTROY:
            // The observer goes first, so the adapter cannot notify this view while its panels are
            // being destroyed.
            if (adapter_) adapter_->RemoveObserver(observer_);
            DestroyAllPanels();
            return SPanel::HandleSwndMessage(message, wParam, lParam, result);
        case WM_MOUSEWHEEL: {
            // The selected row gets the wheel first, wherever the mouse is; the list scrolls only
            // if the row returns 0 or has no panel.
            if (SItemPanel* panel = FindItemPanel(selected_)) {
                RECT row;
                GetItemRect(panel, row);
                const POINT point = PointOf(lParam);
                const LPARAM local = PackPoint(POINT{point.x - row.left, point.y - row.top});
                if (panel->DoFrameEvent(message, wParam, local) != 0) {
                    msgHandled_ = TRUE;
                    result = 0;
                    return TRUE;
                }
            }
            result = HandleMouseWheel(message, wParam, lParam);
            msgHandled_ = TRUE;
            return TRUE;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            SPanel::HandleSwndMessage(message, wParam, lParam, result);
            if (SItemPanel* panel = FindItemPanel(selected_)) {
                // Each row has its own focus manager, so the focus inside the selected row is
                // saved when the view loses focus and restored when it comes back.
                if (message == WM_SETFOCUS) panel->GetFocusManager().RestoreSavedFocus();
                else panel->GetFocusManager().SaveFocus();
            }
            msgHandled_ = TRUE;
            return TRUE;
        }
        case WM_KEYDOWN:
            // Without an adapter the key passes the range tests below untouched and ends in
            // SPanel's handling.
            if (!adapter_) break;
            HandleKeyDown(static_cast<UINT>(wParam), wParam, lParam);
            msgHandled_ = TRUE;
            result = 0;
            return TRUE;
        case WM_MOUSELEAVE:
            SPanel::HandleSwndMessage(message, wParam, lParam, result);
            if (SItemPanel* hover = hoverPanel_) {
                hoverPanel_ = nullptr;
                hover->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
                hover->SWindow::InvalidateArea(nullptr);
            }
            msgHandled_ = TRUE;
            return TRUE;
        default:
            break;
    }
    // WM_KEYDOWN is left out because the switch deals with it. The other keyboard messages and the
    // IME composition go to the selected row, and what it does not handle goes on to SPanel.
    if ((message > WM_KEYDOWN && message <= 0x0109) || (message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_COMPOSITION)) {
        if (adapter_ && selected_ >= 0 && PassToSelectedRow(message, wParam, lParam)) {
            msgHandled_ = TRUE;
            result = 0;
            return TRUE;
        }
    }
    // The wheel falls in this range too, but the switch has already returned for it.
    if (message >= WM_MOUSEFIRST && message <= 0x020D) return HandleMouse(message, wParam, lParam, result);
    return SPanel::HandleSwndMessage(message, wParam, lParam, result);
}

BOOL SListView::UpdateCursor(POINT point) {
    // The row holding the capture decides the cursor even while the mouse is over another row. A
    // result of 0 leaves the choice to the view.
    SItemPanel* panel = capturePanel_ ? capturePanel_ : hoverPanel_;
    if (panel) {
        RECT row;
        GetItemRect(panel, row);
        const LPARAM local = PackPoint(POINT{point.x - row.left, point.y - row.top});
        if (panel->DoFrameEvent(WM_SETCURSOR, 0, local) != 0) return TRUE;
    }
    return SPanel::UpdateCursor(point);
}

BOOL SListView::QueryTipInfo(POINT point, WindowTipInfo* info) {
    // A hovered row's answer is final, even when it is FALSE; the view's own tip is asked for only
    // when no row is hovered.
    if (hoverPanel_) return hoverPanel_->QueryTipInfo(point, info);
    return SPanel::QueryTipInfo(point, info);
}

}  // namespace LOOM
