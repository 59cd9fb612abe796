/*
 * Hosts the windows of one list row and acts as their container inside the view. Requests that
 * need a real window go on to the view's host, and coordinates are shifted by the row's place,
 * which the item container supplies. Messages enter through DoFrameEvent, which fires the row's
 * own events before its windows get their turn. Events from the row's windows leave wrapped,
 * through the view. Drawing runs either from the view through Draw or, for a single change,
 * through InvalidateArea.
 */
#include "control/SItemPanel.h"

#include <windowsx.h>

#include "ParseColor.h"
#include "SFontPool.h"
#include "SNamedValueResolve.h"

namespace LOOM {

namespace {

// The selection's default background: dark blue.
constexpr COLORREF kDefaultSelectedColour = 0xFF800000;

// Works on a copy, so the caller's rectangle stays as it was.
RECT Offset(RECT rect, POINT by) {
    OffsetRect(&rect, by.x, by.y);
    return rect;
}

}  // namespace

SItemPanel::SItemPanel(SWindow* host, pugi::xml_node element, IItemContainer* itemContainer)
    : host_(host),
      itemContainer_(itemContainer),
      normalColour_(kNoColor),
      selectedColour_(kDefaultSelectedColour),
      hoverColour_(kNoColor) {
    eventSet_.RegisterEvent(EventItemPanelClick::EventID, L"on_itempanel_click");
    eventSet_.RegisterEvent(EventItemPanelDbclick::EventID, L"on_itempanel_dbclick");
    eventSet_.RegisterEvent(EventItemPanelRclick::EventID, L"on_itemparem_rclick");
    eventSet_.RegisterEvent(EventItemPanelHover::EventID, L"on_itempanel_hover");
    eventSet_.RegisterEvent(EventItemPanelLeave::EventID, L"on_itempanel_leave");
    // An empty node is allowed: the view creates its panels that way and leaves the content to the
    // adapter.
    if (element) {
        LoadXml(element);
        BuildWndTreeZorder();
    }
}

SItemPanel::~SItemPanel() = default;

void SItemPanel::OnLastRelease() {
    // WM_DESTROY sets destroyed_, so a panel that was destroyed earlier goes straight to the
    // delete and does not get the message twice.
    if (!destroyed_) {
        // The message holds a reference of its own while it runs.
        refCount_ = 1;
        SendSwndMessage(WM_DESTROY);
    }
    delete this;  // the last Release frees the panel
}

RECT SItemPanel::GetRowRect() const {
    RECT row{};
    // A failed lookup clears whatever was written to row, and callers take an empty rectangle as a
    // row without a place.
    if (itemContainer_ && !itemContainer_->GetItemRect(const_cast<SItemPanel*>(this), row)) SetRectEmpty(&row);
    return row;
}

// Attributes.

HRESULT SItemPanel::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    struct ColourAttr {
        const wchar_t* name;
        COLORREF* member;
    } const colours[] = {{L"colorNormal", &normalColour_},
                         {L"colorSelected", &selectedColour_},
                         {L"colorHover", &hoverColour_}};
    for (const ColourAttr& c : colours) {
        if (!AttributeNameIs(name, c.name)) continue;
        // An empty value is refused and the old colour stays.
        if (value.IsEmpty()) return E_FAIL;
        *c.member = ResolveColorValue(value);
        return loading ? S_FALSE : S_OK;
    }
    return SwndContainerImpl::ApplyAttribute(name, value, loading);
}

void SItemPanel::SetStateColors(COLORREF normal, COLORREF selected) {
    normalColour_ = normal;
    selectedColour_ = selected;
}

void SItemPanel::SetBackgroundSkin(ISkinObj* skin) { skin_ = skin; }

// Changes the bits without a redraw; the caller invalidates the row itself, as MoveSelectedBit
// does.
void SItemPanel::ChangeItemState(DWORD add, DWORD remove) { ModifyState(add, remove, FALSE); }

// What the view's host answers.

int SItemPanel::GetScale() const {
    ISwndContainer* host = HostContainer();
    // Without a host the panel works at 100 percent; the getters below likewise fall back to
    // neutral values.
    return host ? host->GetScale() : 100;
}

HWND SItemPanel::GetHostWindow() {
    ISwndContainer* host = HostContainer();
    return host ? host->GetHostWindow() : nullptr;
}

const wchar_t* SItemPanel::GetTranslatorContext() {
    ISwndContainer* host = HostContainer();
    return host ? host->GetTranslatorContext() : L"";
}

BOOL SItemPanel::IsTranslucent() const {
    ISwndContainer* host = HostContainer();
    return host ? host->IsTranslucent() : FALSE;
}

BOOL SItemPanel::IsSendWheel2Hover() const {
    ISwndContainer* host = HostContainer();
    return host ? host->IsSendWheel2Hover() : FALSE;
}

BOOL SItemPanel::CreateCaret(SWND owner, HBITMAP bitmap, int width, int height) {
    ISwndContainer* host = HostContainer();
    return host ? host->CreateCaret(owner, bitmap, width, height) : FALSE;
}

BOOL SItemPanel::ShowCaret(BOOL show) {
    ISwndContainer* host = HostContainer();
    return host ? host->ShowCaret(show) : FALSE;
}

BOOL SItemPanel::SetCaretPos(int x, int y) {
    ISwndContainer* host = HostContainer();
    if (!host) return FALSE;
    // The row's windows give positions relative to the row. With the row at top 40, a caret at y 5
    // goes to y 45 in the view.
    const RECT row = GetRowRect();
    return host->SetCaretPos(x + row.left, y + row.top);
}

void SItemPanel::UpdateWindow() {
    if (ISwndContainer* host = HostContainer()) host->UpdateWindow();
}

void SItemPanel::UpdateTooltip() {
    if (ISwndContainer* host = HostContainer()) host->UpdateTooltip();
}

void SItemPanel::ToHostCoordinates(RECT* rect) {
    if (!rect) return;
    const RECT row = GetRowRect();
    OffsetRect(rect, row.left, row.top);
    // A view that itself lives in a row moves the rectangle on.
    if (ISwndContainer* host = HostContainer()) host->ToHostCoordinates(rect);
}

SMessageLoop* SItemPanel::GetMessageLoop() {
    ISwndContainer* host = HostContainer();
    return host ? host->GetMessageLoop() : nullptr;
}

IScriptModule* SItemPanel::GetScriptModule() {
    ISwndContainer* host = HostContainer();
    return host ? host->GetScriptModule() : nullptr;
}

// Events of the row's windows leave through the view.

BOOL SItemPanel::OnWindowEvent(EventArgs* args) {
    if (!host_) return FALSE;
    // The wrapper tells the view's subscribers which row the event came from and carries the
    // original along. It lives on the stack, so it is valid only during the call.
    EventOfPanel wrapper(host_);
    wrapper.panel_ = this;
    wrapper.origin_ = args;
    return host_->FireEvent(&wrapper);
}

// Capture: the view holds the host's capture while a window of the row has the panel's.

BOOL SItemPanel::ReleaseSwndCapture() {
    SwndContainerImpl::ReleaseSwndCapture();
    // The view's capture is given up after the panel's own, the reverse of the order in
    // SetSwndCapture.
    if (itemContainer_) itemContainer_->SetItemCapture(this, FALSE);
    return TRUE;
}

SWND SItemPanel::SetSwndCapture(SWND window) {
    // The view takes the capture first, so that mouse messages outside the row already find their
    // way to this panel.
    if (itemContainer_) itemContainer_->SetItemCapture(this, TRUE);
    return SwndContainerImpl::SetSwndCapture(window);
}

// Painting.

IRenderTarget* SItemPanel::BeginPaintTarget(const RECT* rect, UINT mode) {
    if (!host_ || !rect) return nullptr;
    const RECT row = GetRowRect();
    const RECT inView = Offset(*rect, POINT{row.left, row.top});
    IRenderTarget* target = host_->AcquireRenderTarget(&inView, mode, TRUE);
    if (!target) return nullptr;
    // The view paints its background while the origin is still its own; only then does the origin
    // move to the row.
    if (mode & OLEDC_PAINTBKGND) host_->SendSwndMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(target));
    // Kept so that EndPaintTarget undoes exactly this shift, even if the row has moved meanwhile.
    // There is one field for it, so each begin needs its end before the next begin.
    paintOffset_ = POINT{row.left, row.top};
    target->OffsetViewportOrg(paintOffset_.x, paintOffset_.y);
    return target;
}

void SItemPanel::EndPaintTarget(IRenderTarget* target, const RECT*, UINT) {
    if (!target || !host_) return;
    target->OffsetViewportOrg(-paintOffset_.x, -paintOffset_.y);
    host_->ReturnRenderTarget(target);
}

void SItemPanel::InvalidateArea(const RECT* rect) {
    if (!host_ || host_->IsUpdateLocked() || !host_->IsVisible(TRUE)) return;
    const RECT row = GetRowRect();
    // A row without a place has nothing on screen to redraw.
    if (IsRectEmpty(&row)) return;
    const RECT local = rect ? *rect : RECT{0, 0, row.right - row.left, row.bottom - row.top};
    // If the container does not defer redraws, the row is painted at once, straight into a target
    // from the view.
    if (!itemContainer_ || !itemContainer_->DefersItemRedraw()) {
        if (IRenderTarget* target = BeginPaintTarget(&local, OLEDC_PAINTBKGND)) {
            PaintTree(target, nullptr);
            EndPaintTarget(target, &local, OLEDC_PAINTBKGND);
        }
        return;
    }
    RECT dirty = Offset(local, POINT{row.left, row.top});
    const RECT client = host_->GetClientArea();
    // The dirty area may not leave the row or the view. With a row from 40 to 60 and a client area
    // ending at 50, only 40 to 50 is marked.
    IntersectRect(&dirty, &dirty, &row);
    IntersectRect(&dirty, &dirty, &client);
    if (!IsRectEmpty(&dirty)) host_->AddDirtyRect(&dirty, TRUE);
}

COLORREF SItemPanel::StateColour() const {
    COLORREF colour = normalColour_;
    if ((state_ & WndState_Hover) && hoverColour_ != kNoColor) colour = hoverColour_;
    // Tested last, so a row that is both hovered and selected shows the selected colour.
    if ((state_ & WndState_Check) && selectedColour_ != kNoColor) colour = selectedColour_;
    return colour;
}

// The state colours stand in for the style's background; without one the style's own shows.
void SItemPanel::EraseBackground(IRenderTarget* target) {
    if (!target) return;
    const RECT client = GetClientArea();
    // A skin takes the place of all colours. If it has no part for the current state, part 0 is
    // drawn.
    if (skin_) {
        int part = StatePart(state_);
        if (part >= skin_->GetPartCount()) part = 0;
        skin_->DrawPart(target, &client, part);
        return;
    }
    COLORREF colour = StateColour();
    if (colour == kNoColor) colour = style_.GetBkgndColor();
    // With no colour from state or style, the background painted by the view shows through.
    if (colour != kNoColor) target->FillSolidRect(&client, colour);
}

void SItemPanel::PreparePaint(IRenderTarget* target, PaintState& state) {
    const int part = StatePart(state_);
    IFont* font = style_.GetTextFont(part);
    if (!font) {
        // Without a font in the style, a default one is taken from the pool at the row's scale.
        if (SFontPool* fonts = SFontPool::GetSingletonPtr()) font = fonts->FindOrCreateFont(L"", GetScale());
    }
    if (font) {
        IRenderObj* old = nullptr;
        target->SelectObject(font, &old);
        // The previous font is handed to state together with its reference, and FinishPaint gets
        // state to restore the target.
        state.oldFont.Attach(old);
    }
    const COLORREF colour = style_.GetTextColor(part);
    state.oldTextColor = target->SetTextColor(colour != kNoColor ? colour : 0xFF000000);
}

void SItemPanel::Draw(IRenderTarget* target, const RECT* rowRect) {
    if (!target || !rowRect) return;
    // Layout requests are not carried out when they are made, so they must be caught up with
    // before painting.
    UpdateLayout();
    PaintState state;
    PreparePaint(target, state);
    IRegion* clip = nullptr;
    target->GetClipRegion(&clip);
    SRefPtr<IRegion> region;
    region.Attach(clip);
    target->OffsetViewportOrg(rowRect->left, rowRect->top);
    // The clip region was read in view coordinates, but the tree is painted with the origin at the
    // row. For a row at top 60 the region therefore moves up by 60.
    if (region) region->Offset(POINT{-rowRect->left, -rowRect->top});
    BuildWndTreeZorder();
    PaintTree(target, region);
    // The origin must be moved back before returning, since the view draws its next row into the
    // same target.
    target->OffsetViewportOrg(-rowRect->left, -rowRect->top);
    FinishPaint(target, state);
}

// Input.

SWND SItemPanel::HitTestChild(POINT point, BOOL flag) {
    const SWND hit = SwndContainerImpl::HitTestChild(point, flag);
    // A hit on the panel itself counts as no child window.
    return hit == handle_ ? 0 : hit;
}

BOOL SItemPanel::QueryTipInfo(POINT point, WindowTipInfo* info) {
    const RECT row = GetRowRect();
    const POINT local{point.x - row.left, point.y - row.top};
    // Uses the window already hovered instead of a new hit test. If that is the row itself, its
    // own tip text is offered for the whole row.
    SWindow* under = Lookup(GetHoverSwnd());
    if (!under || under == this) {
        info->swnd = handle_;
        info->cookie = 0;
        info->rc = row;
        info->text = GetTipText();
        return !info->text.IsEmpty();
    }
    const BOOL has = under->QueryTipInfo(local, info);
    // The child answers in row coordinates, while the caller expects the rectangle in those of the
    // view.
    OffsetRect(&info->rc, row.left, row.top);
    return has;
}

void SItemPanel::RequestLayout(SWindow* source, BOOL sourceResizable) {
    // The row lays itself out when it is drawn; the view keeps the row's height.
    SwndContainerImpl::RequestLayout(source, sourceResizable);
    if (itemContainer_) itemContainer_->RequestItemRelayout(this);
}

void SItemPanel::FirePanelEvent(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN: {
            EventItemPanelClick args(this);
            args.wParam_ = wParam;
            args.lParam_ = lParam;
            FireEvent(&args);
            break;
        }
        case WM_LBUTTONDBLCLK: {
            EventItemPanelDbclick args(this);
            args.wParam_ = wParam;
            args.lParam_ = lParam;
            FireEvent(&args);
            break;
        }
        case WM_RBUTTONDOWN: {
            EventItemPanelRclick args(this);
            args.wParam_ = wParam;
            args.lParam_ = lParam;
            FireEvent(&args);
            break;
        }
        case WM_MOUSEHOVER: {
            // The state changes before the event, so subscribers find the row already hovered; on
            // leaving, the bit is likewise cleared first.
            ModifyState(WndState_Hover, 0, TRUE);
            EventItemPanelHover args(this);
            args.wParam_ = wParam;
            args.lParam_ = lParam;
            FireEvent(&args);
            break;
        }
        case WM_MOUSELEAVE: {
            ModifyState(0, WndState_Hover, TRUE);
            EventItemPanelLeave args(this);
            FireEvent(&args);
            break;
        }
        default:
            break;
    }
}

LRESULT SItemPanel::DoFrameEvent(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subscriber may drop the last other reference to the row while the message is still being
    // handled.
    SRefPtr<SWindow> hold(this);
    // A disabled row fires none of its own mouse events, but the message still goes on to the base
    // class.
    if (!IsDisabled(FALSE)) FirePanelEvent(message, wParam, lParam);
    // The flag is reset for each message, because PassToSelectedRow reads it afterwards to learn
    // whether the row took this one.
    SetMsgHandled(FALSE);
    // Whatever window of the row takes the release, the row reports one command of its own.
    const bool commandFromRow = message == WM_LBUTTONUP && !eventSet_.IsMuted();
    // Only muted if it was not muted before; otherwise unmuting below would end a silence that the
    // caller had set up.
    if (commandFromRow) eventSet_.SetMuted(true);
    const LRESULT result = SwndContainerImpl::DoFrameEvent(message, wParam, lParam);
    if (commandFromRow) {
        eventSet_.SetMuted(false);
        FireCommand();
    }
    return result;
}

BOOL SItemPanel::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_ERASEBKGND:
            EraseBackground(reinterpret_cast<IRenderTarget*>(wParam));
            msgHandled_ = TRUE;
            result = TRUE;
            return TRUE;
        case WM_SHOWWINDOW: {
            // The base class goes first, so that IsVisible below already gives the new state.
            SwndContainerImpl::HandleSwndMessage(message, wParam, lParam, result);
            // Animations inside a row tick only while the row is shown.
            if (ISwndContainer* host = HostContainer()) {
                if (IsVisible(TRUE)) host->AddTimelineHandler(this);
                else host->RemoveTimelineHandler(this);
            }
            return TRUE;
        }
        case WM_DESTROY:
            destroyed_ = TRUE;
            // The host must forget the panel now, or it would keep ticking a row that is about to
            // be freed.
            if (ISwndContainer* host = HostContainer()) host->RemoveTimelineHandler(this);
            HandleDestroy();
            msgHandled_ = TRUE;
            result = 0;
            return TRUE;
        default:
            return SwndContainerImpl::HandleSwndMessage(message, wParam, lParam, result);
    }
}

}  // namespace LOOM
