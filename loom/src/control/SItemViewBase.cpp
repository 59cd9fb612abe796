#include "control/SItemViewBase.h"

#include <algorithm>

#include "ISlotFunctor.h"
#include "control/ListViewEvents.h"
#include "control/SItemPanel.h"

namespace LOOM {

namespace {

POINT PointOf(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

LPARAM LParamOf(POINT point) { return MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)); }

}  // namespace

SItemViewBase::SItemViewBase() { SetAttrBit(kAttrFocusable, TRUE); }

SItemViewBase::~SItemViewBase() { DestroyAllPanels(); }

// Rows.

SItemPanel* SItemViewBase::TakePanel(int templateIndex) {
    size_t t = static_cast<size_t>(std::max(0, templateIndex));
    if (t >= recycle_.size()) recycle_.resize(t + 1);
    if (!recycle_[t].empty()) {
        SItemPanel* panel = recycle_[t].back();
        recycle_[t].pop_back();
        return panel;
    }
    auto* panel = new SItemPanel(this, pugi::xml_node(), this);
    panel->GetEventSet()->SubscribeEvent(EventItemPanelClick::EventID,
                                         MemberFunctionSlot<SItemViewBase>(&SItemViewBase::OnPanelClick, this));
    panel->GetEventSet()->SubscribeEvent(EventItemPanelDbclick::EventID,
                                         MemberFunctionSlot<SItemViewBase>(&SItemViewBase::OnPanelDbClick, this));
    return panel;
}

void SItemViewBase::PutAway(const Row& row) {
    SItemPanel* panel = row.panel;
    if (panel == hoverPanel_) {
        panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        hoverPanel_ = nullptr;
    }
    if (panel == capturePanel_) capturePanel_ = nullptr;
    panel->GetEventSet()->SetMuted(true);
    if (panel->GetState() & kItemSelected) {
        panel->ChangeItemState(0, kItemSelected);
        panel->GetFocusManager().MoveFocusTo(0);
    }
    panel->GetEventSet()->SetMuted(false);
    panel->SetVisible(FALSE, FALSE);
    size_t t = static_cast<size_t>(std::max(0, row.templateIndex));
    if (t >= recycle_.size()) recycle_.resize(t + 1);
    recycle_[t].push_back(panel);
}

void SItemViewBase::DestroyAllPanels() {
    for (auto& list : recycle_) {
        for (SItemPanel* panel : list) panel->Release();
    }
    recycle_.clear();
    for (const Row& row : visible_) row.panel->Release();
    visible_.clear();
    capturePanel_ = hoverPanel_ = nullptr;
}

void SItemViewBase::ResetRecycleLists(int templateCount) {
    recycle_.assign(static_cast<size_t>(std::max(1, templateCount)), {});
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
    if (!container_) return;
    if (capture) {
        container_->SetSwndCapture(handle_);
        capturePanel_ = panel;
    } else {
        container_->ReleaseSwndCapture();
        capturePanel_ = nullptr;
    }
}

void SItemViewBase::PaintRows(IRenderTarget* target, const RECT* area) {
    target->PushClipRect(area, RGN_AND);
    RECT clip;
    target->GetClipBox(&clip);
    for (const Row& row : visible_) {
        RECT rect, meet;
        if (RowRect(row.panel, &rect) && IntersectRect(&meet, &rect, &clip)) row.panel->Draw(target, &rect);
    }
    target->PopClip();
}

SItemPanel* SItemViewBase::FindIndexPanel(int index) const {
    if (index < 0) return nullptr;
    for (const Row& row : visible_) {
        if (row.panel->GetItemIndex() == index) return row.panel;
    }
    return nullptr;
}

void SItemViewBase::MoveSelectedBit(SItemPanel* from, SItemPanel* to) {
    if (from) {
        from->GetFocusManager().MoveFocusTo(0);
        from->ChangeItemState(0, kItemSelected);
        from->InvalidateArea(nullptr);
    }
    if (to) {
        to->ChangeItemState(kItemSelected, 0);
        to->InvalidateArea(nullptr);
    }
}

void SItemViewBase::SelectIndex(int& selected, int index, bool notify) {
    if (index < 0) index = -1;
    const int previous = selected;
    selected = index;
    if (notify) {
        EventLVSelChanging changing(this);
        changing.oldSel_ = previous;
        changing.newSel_ = index;
        FireEvent(&changing);
        if (changing.cancel_) {
            selected = previous;
            return;
        }
    }
    if (previous == index) return;
    MoveSelectedBit(FindIndexPanel(previous), FindIndexPanel(index));
    if (notify) {
        EventLVSelChanged changed(this);
        changed.oldSel_ = previous;
        changed.newSel_ = index;
        FireEvent(&changed);
    }
}

void SItemViewBase::SetScrollBars(int totalHeight, int totalWidth, int reservedTop) {
    RECT client = SWindow::GetClientArea();
    const int C = client.right - client.left;
    const int listHeight = std::max(0, static_cast<int>(client.bottom - client.top) - reservedTop);
    const int T = totalHeight;
    const int W = totalWidth;
    const int B = GetScrollBarWidth();
    BOOL vertical = FALSE, horizontal = FALSE;
    int vPage = listHeight, hPage = C;
    if (T <= listHeight && (listHeight >= T + B || C >= W)) {
        horizontal = C < W;
    } else {
        vertical = TRUE;
        if (C - B < W) {
            horizontal = TRUE;
            vPage = std::max(0, listHeight - B);
            hPage = std::max(0, C - B);
        }
    }
    ShowScrollBar(SSB_VERT, vertical);
    ShowScrollBar(SSB_HORZ, horizontal);
    siVer_.nMin = 0;
    siVer_.nMax = vertical ? T - 1 : listHeight - 1;
    siVer_.nPage = static_cast<UINT>(vPage);
    siHoz_.nMin = 0;
    siHoz_.nMax = horizontal ? W - 1 : C - 1;
    siHoz_.nPage = static_cast<UINT>(hPage);
    siVer_.nPos = vertical ? std::min(siVer_.nPos, std::max(0, T - vPage)) : 0;
    siHoz_.nPos = horizontal ? std::min(siHoz_.nPos, std::max(0, W - hPage)) : 0;
    SetScrollPos(TRUE, siVer_.nPos, TRUE);
    SetScrollPos(FALSE, siHoz_.nPos, TRUE);
    SendSwndMessage(WM_NCCALCSIZE);
    Invalidate();
}

// Input.

LPARAM SItemViewBase::ToPanel(SItemPanel* panel, LPARAM lParam) const {
    RECT rect;
    if (!RowRect(panel, &rect)) return lParam;
    POINT point = PointOf(lParam);
    return LParamOf(POINT{point.x - rect.left, point.y - rect.top});
}

SItemPanel* SItemViewBase::HitTestPanel(POINT& point) const {
    for (const Row& row : visible_) {
        RECT rect;
        if (!RowRect(row.panel, &rect) || !PtInRect(&rect, point)) continue;
        point.x -= rect.left;
        point.y -= rect.top;
        return row.panel;
    }
    return nullptr;
}

BOOL SItemViewBase::PassKeyToSelectedRow(UINT key) {
    if (!wantTab_) return FALSE;
    SItemPanel* panel = SelectedPanel();
    return panel && panel->DoFrameEvent(WM_KEYDOWN, key, 0) != 0;
}

void SItemViewBase::SendKeyToOwner(UINT key) {
    if (SWindow* owner = GetOwner()) owner->SendSwndMessage(WM_KEYDOWN, key, 0);
}

BOOL SItemViewBase::HandleItemViewMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        SPanel::HandleSwndMessage(message, wParam, lParam, result);
        if (SItemPanel* panel = SelectedPanel()) {
            if (message == WM_SETFOCUS) panel->GetFocusManager().RestoreSavedFocus();
            else panel->GetFocusManager().SaveFocus();
        }
        return TRUE;
    case WM_MOUSEWHEEL:
        if (SItemPanel* panel = SelectedPanel()) {
            if (panel->DoFrameEvent(message, wParam, ToPanel(panel, lParam)) != 0) return TRUE;
        }
        result = SPanel::HandleMouseWheel(message, wParam, lParam);
        return TRUE;
    case WM_KEYDOWN:
        if (!HasAdapter()) return FALSE;
        HandleKey(static_cast<UINT>(wParam));
        return TRUE;
    case WM_MOUSELEAVE:
        SPanel::HandleSwndMessage(message, wParam, lParam, result);
        if (hoverPanel_) {
            hoverPanel_->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
            hoverPanel_ = nullptr;
        }
        return TRUE;
    default: break;
    }
    const bool key = message >= WM_KEYUP && message <= WM_SYSDEADCHAR;
    const bool ime = message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_COMPOSITION;
    if (key || ime) {
        SItemPanel* panel = SelectedPanel();
        if (!panel) return FALSE;
        result = panel->DoFrameEvent(message, wParam, lParam);
        return TRUE;
    }
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && HasAdapter()) {
        HandleMouse(message, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

void SItemViewBase::HandleMouse(UINT message, WPARAM wParam, LPARAM lParam) {
    if (capturePanel_) {
        capturePanel_->DoFrameEvent(message, wParam, ToPanel(capturePanel_, lParam));
        return;
    }
    LRESULT ignored = 0;
    const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
    const bool release = message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
    POINT point = PointOf(lParam);
    SItemPanel* hit = HitTestPanel(point);
    if (press) {
        if (!hit) OnPressBesideRows();
        SPanel::HandleSwndMessage(message, wParam, lParam, ignored);
    }
    if (hit != hoverPanel_) {
        if (hoverPanel_) {
            hoverPanel_->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
            hoverPanel_->InvalidateArea(nullptr);
        }
        hoverPanel_ = hit;
        if (hit) {
            hit->DoFrameEvent(WM_MOUSEHOVER, wParam, LParamOf(point));
            hit->InvalidateArea(nullptr);
        }
    }
    if (hoverPanel_) hoverPanel_->DoFrameEvent(message, wParam, LParamOf(point));
    if (release) SPanel::HandleSwndMessage(message, wParam, lParam, ignored);
}

BOOL SItemViewBase::UpdateCursor(POINT point) {
    SItemPanel* panel = capturePanel_ ? capturePanel_ : hoverPanel_;
    if (panel && panel->DoFrameEvent(WM_SETCURSOR, 0, ToPanel(panel, LParamOf(point)))) return TRUE;
    return SPanel::UpdateCursor(point);
}

BOOL SItemViewBase::QueryTipInfo(POINT point, WindowTipInfo* info) {
    if (!hoverPanel_) return SPanel::QueryTipInfo(point, info);
    RECT rect;
    if (!RowRect(hoverPanel_, &rect)) return FALSE;
    return hoverPanel_->QueryTipInfo(POINT{point.x - rect.left, point.y - rect.top}, info);
}

void SItemViewBase::ApplyColorize(COLORREF colour) {
    SPanel::ApplyColorize(colour);
    for (const Row& row : visible_) row.panel->ColorizeTree(colour);
}

int SItemViewBase::RetranslateTexts() {
    for (const Row& row : visible_) row.panel->SendSwndMessage(UM_SETLANGUAGE);
    return SPanel::RetranslateTexts();
}

void SItemViewBase::ApplyScale(int scale) {
    SPanel::ApplyScale(scale);
    for (const Row& row : visible_) row.panel->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
}

}  // namespace LOOM
