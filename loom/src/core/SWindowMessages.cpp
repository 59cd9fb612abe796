// The window element's messages: dispatch and its table, mouse, focus, capture, visibility and
// enabling, state changes, hit testing, timers, caret, tool tips, cursor, scale, colourisation
// and events.
#include <windowsx.h>

#include "IScriptModule.h"
#include "SHostTimerId.h"
#include "SResProviderMgr.h"
#include "SSkinPoolMgr.h"
#include "STimer2.h"
#include "SWindow.h"

namespace LOOM {

namespace {

// The coordinates are signed: a captured mouse left of or above the host gives negative values,
// which LOWORD would turn into large positive ones.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

// The entry point for messages sent to a window. The reference taken first keeps the window alive
// if a handler removes it, and it is released only after the last member has been restored.
LRESULT SWindow::SendSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled) {
    AddRef();
    MSG msg{};
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // A handler may send further messages to the same window, so the outer message and its handled
    // flag are saved and put back. currentMsg_ points to a local here and must not outlive this
    // call.
    const MSG* savedMsg = currentMsg_;
    BOOL savedHandled = msgHandled_;
    currentMsg_ = &msg;
    msgHandled_ = FALSE;
    LRESULT result = 0;
    HandleSwndMessage(message, wParam, lParam, result);
    // Read before the outer flag is restored, otherwise the caller would get the answer for
    // another message.
    if (handled) *handled = msgHandled_;
    msgHandled_ = savedHandled;
    currentMsg_ = savedMsg;
    Release();
    return result;
}

// The window itself goes first, then its whole subtree in child order, whether or not the windows
// are visible or enabled.
void SWindow::BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    SRefPtr<SWindow> hold(this);
    SendSwndMessage(message, wParam, lParam);
    for (SWindow* child = firstChild_; child; child = child->nextSibling_) child->BroadcastMessage(message, wParam, lParam);
}

BOOL SWindow::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // A listed message counts as handled unless its handler clears the flag, which sends it on to
    // OnUnhandledMessage just like an unlisted one.
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_CREATE: result = HandleCreate(); break;
    case WM_DESTROY: HandleDestroy(); break;
    case WM_SIZE: HandleSize(static_cast<UINT>(wParam), SIZE{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); break;
    case WM_SETFOCUS: HandleSetFocus(); break;
    case WM_KILLFOCUS: HandleKillFocus(); break;
    case WM_ENABLE: HandleEnable(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); break;
    case WM_PAINT: HandlePaint(reinterpret_cast<IRenderTarget*>(wParam)); break;
    case WM_ERASEBKGND: result = HandleEraseBackground(reinterpret_cast<IRenderTarget*>(wParam)); break;
    case WM_SHOWWINDOW: HandleShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); break;
    case WM_NCPAINT: HandleNcPaint(reinterpret_cast<IRenderTarget*>(wParam)); break;
    // Taken without any action, so it does not reach OnUnhandledMessage; the same goes for
    // WM_RBUTTONUP.
    case WM_MOUSEMOVE: break;
    case WM_LBUTTONDOWN: HandleLButtonDown(static_cast<UINT>(wParam), PointOf(lParam)); break;
    case WM_LBUTTONUP: HandleLButtonUp(static_cast<UINT>(wParam), PointOf(lParam)); break;
    case WM_RBUTTONDOWN: HandleRButtonDown(static_cast<UINT>(wParam), PointOf(lParam)); break;
    case WM_RBUTTONUP: break;
    case WM_MOUSEWHEEL: result = HandleMouseWheel(message, wParam, lParam); break;
    case WM_MOUSEHOVER: HandleMouseHover(static_cast<UINT>(wParam), PointOf(lParam)); break;
    case WM_MOUSELEAVE: HandleMouseLeave(); break;
    case UM_SETSCALE: HandleScaleMessage(static_cast<int>(wParam)); break;
    case UM_SETLANGUAGE: HandleLanguageMessage(); break;
    case UM_SETCOLORIZE: HandleColorizeMessage(static_cast<COLORREF>(wParam)); break;
    default: msgHandled_ = FALSE; break;
    }
    if (msgHandled_) return TRUE;
    return OnUnhandledMessage(message, wParam, lParam, result);
}

// Makes up for what loading only stored: the mouse tracking flag reaches the container and the
// scale reaches the style. The result 0 lets LoadXml continue; any other would remove the window.
LRESULT SWindow::HandleCreate() {
    if (container_) {
        if (style_.IsTrackMouseEvent()) container_->AddTrackMouseEvent(handle_);
        else container_->RemoveTrackMouseEvent(handle_);
    }
    style_.SetScale(GetScale());
    EventSwndCreate args(this);
    FireEvent(&args);
    NotifyAccessibility(EVENT_OBJECT_CREATE);
    return 0;
}

// The event fires while the children are still attached. After that each child gets its own
// WM_DESTROY, so the subtree is taken down from the top.
void SWindow::HandleDestroy() {
    EventSwndDestroy args(this);
    FireEvent(&args);
    NotifyAccessibility(EVENT_OBJECT_DESTROY);
    SWindow* child = firstChild_;
    while (child) {
        // Read before the message and before the links are cleared, since the child may be gone
        // after Release.
        SWindow* next = child->nextSibling_;
        child->SendSwndMessage(WM_DESTROY);
        // Someone else may still hold the child: it must not point back into this tree.
        child->parent_ = child->prevSibling_ = child->nextSibling_ = nullptr;
        child->Release();
        child = next;
    }
    firstChild_ = lastChild_ = nullptr;
    childCount_ = 0;
}

void SWindow::HandleSetFocus() {
    EventSetFocus args(this);
    FireEvent(&args);
    InvalidateArea(nullptr);
    NotifyAccessibility(EVENT_OBJECT_FOCUS);
}

void SWindow::HandleKillFocus() {
    EventKillFocus args(this);
    FireEvent(&args);
    InvalidateArea(nullptr);
}

// Reason 1 comes from the parent, other values are the window's own change. A window that disabled
// itself and then sees its parent disabled and enabled again arrives here with enable TRUE and
// reason 1, finds its own bit and stays disabled.
void SWindow::HandleEnable(BOOL enable, UINT reason) {
    if (reason != 1) {
        SetAttrBit(kAttrOwnDisabled, !enable);
    } else if (attrBits_ & kAttrOwnDisabled) {
        enable = FALSE;
    }
    // Enabling under a disabled parent clears only the own bit; the window becomes usable when the
    // parent is enabled.
    if (enable && parent_) enable = !(parent_->state_ & WndState_Disable);
    if (enable) ModifyState(0, WndState_Disable, FALSE);
    else ModifyState(WndState_Disable, WndState_Hover, FALSE);
    // The children get the effective value, not the requested one, so they follow what this window
    // really became.
    for (SWindow* child = firstChild_; child; child = child->nextSibling_) child->SendSwndMessage(WM_ENABLE, enable, 1);
    if (!enable && container_ && container_->GetFocusSwnd() == handle_) container_->SetSwndFocus(0);
}

// Works like HandleEnable: the own bit records the window's wish, and WndState_Invisible the
// outcome together with its ancestors.
void SWindow::HandleShowWindow(BOOL show, UINT reason) {
    if (reason != 1) {
        SetAttrBit(kAttrVisible, show);
    } else if (show && !(attrBits_ & kAttrVisible)) {
        show = FALSE;
    }
    if (show && parent_) show = !(parent_->state_ & WndState_Invisible);
    if (show) {
        ModifyState(0, WndState_Invisible, FALSE);
        NotifyAccessibility(EVENT_OBJECT_SHOW);
    } else {
        ModifyState(WndState_Invisible, 0, FALSE);
        NotifyAccessibility(EVENT_OBJECT_HIDE);
    }
    SWindow* child = firstChild_;
    while (child) {
        SRefPtr<SWindow> hold(child);
        child->SendSwndMessage(WM_SHOWWINDOW, show, 1);
        // A handler may have moved or removed the child. Its sibling link then no longer belongs
        // to this list, so the walk stops; the hold above keeps the child readable for this check.
        child = child->parent_ == this ? child->nextSibling_ : nullptr;
    }
    // A hidden window must not keep the keyboard focus or the mouse.
    if ((state_ & WndState_Invisible) && container_) {
        if (container_->GetFocusSwnd() == handle_) container_->SetSwndFocus(0);
        if (container_->GetSwndCapture() == handle_) container_->ReleaseSwndCapture();
    }
    // Without the display bit, showing or hiding changes the arrangement, so the layout is
    // requested again.
    if (!(attrBits_ & kAttrDisplay)) RequestLayout(this, TRUE);
    EventSwndVisibleChanged args(this);
    FireEvent(&args);
}

void SWindow::HandleLButtonDown(UINT, POINT point) {
    if (IsFocusable()) SetFocus();
    // With the capture the button-up arrives here even if the mouse has left the window.
    SetCapture();
    ModifyState(WndState_PushDown, 0, TRUE);
    EventLButtonDown args(this);
    args.x_ = point.x;
    args.y_ = point.y;
    FireEvent(&args);
}

void SWindow::HandleLButtonUp(UINT, POINT point) {
    ReleaseCapture();
    // Without the pushed state the press began elsewhere, or the mouse left during it and
    // HandleMouseLeave took the state away; neither is a click.
    if (!(state_ & WndState_PushDown)) return;
    ModifyState(0, WndState_PushDown, TRUE);
    // Letting go outside the window cancels the click: the state is cleared, but neither event is
    // fired.
    if (!PtInRect(&rect_, point)) return;
    EventLButtonUp args(this);
    args.x_ = point.x;
    args.y_ = point.y;
    FireEvent(&args);
    // A window's name is never null, so every window fires its command: hosts rely on it.
    if (GetID() != 0 || GetName() != nullptr) FireCommand();
}

void SWindow::HandleRButtonDown(UINT, POINT point) { FireContextMenu(point.x, point.y); }

// The wheel message climbs from parent to parent until a window does something else with it; a
// window without a parent answers 0.
LRESULT SWindow::HandleMouseWheel(UINT message, WPARAM wParam, LPARAM lParam) {
    return parent_ ? parent_->SendSwndMessage(message, wParam, lParam) : 0;
}

void SWindow::HandleMouseHover(UINT, POINT) {
    // Coming back during a captured press restores the pushed look that HandleMouseLeave removed.
    // This call does not repaint because the next one does it for both changes.
    if (container_ && container_->GetSwndCapture() == handle_) ModifyState(WndState_PushDown, 0, FALSE);
    ModifyState(WndState_Hover, 0, TRUE);
    RedrawNonClient();
    EventSwndMouseHover args(this);
    FireEvent(&args);
}

void SWindow::HandleMouseLeave() {
    if (container_ && container_->GetSwndCapture() == handle_) ModifyState(0, WndState_PushDown, FALSE);
    ModifyState(0, WndState_Hover, TRUE);
    RedrawNonClient();
    EventSwndMouseLeave args(this);
    FireEvent(&args);
}

void SWindow::HandleScaleMessage(int scale) { ApplyScale(scale); }

// An answer of 1 needs only a repaint; with any other the window may want a different size, so the
// layout is requested.
void SWindow::HandleLanguageMessage() {
    if (RetranslateTexts() == 1) Invalidate();
    else RequestLayout(this, TRUE);
}

void SWindow::HandleColorizeMessage(COLORREF colour) { ApplyColorize(colour); }

// State.

DWORD SWindow::ModifyState(DWORD add, DWORD remove, BOOL update) {
    DWORD oldState = state_;
    // Removal comes before adding, so a bit in both masks ends up set. With hover set, adding
    // disable and removing hover leaves only disable of the two.
    DWORD newState = add | (oldState & ~remove);
    // OnStateChanging runs while state_ still holds the old value, OnStateChanged when it holds
    // the new one. Both run even if the two values are equal.
    OnStateChanging(oldState, newState);
    state_ = newState;
    OnStateChanged(oldState, newState);
    if (update && RedrawsOnStateChange()) InvalidateArea(nullptr);
    return oldState;
}

void SWindow::OnStateChanged(DWORD oldState, DWORD newState) {
    EventSwndStateChanged args(this);
    args.oldState_ = oldState;
    args.newState_ = newState;
    FireEvent(&args);
    NotifyAccessibility(EVENT_OBJECT_STATECHANGE);
}

// Without a skin, or with one that looks the same in all states, a repaint is worthwhile only if
// the style has more than one state.
BOOL SWindow::RedrawsOnStateChange() {
    if (!skin_ || skin_->IsStateless()) return style_.GetStates() > 1;
    return TRUE;
}

// The order sets the priority: a disabled window that is also hovered gives 3, and a pushed one
// under the mouse gives 2.
int SWindow::StatePart(DWORD state) {
    if (state & WndState_Disable) return 3;
    if (state & (WndState_PushDown | WndState_Check)) return 2;
    if (state & WndState_Hover) return 1;
    return 0;
}

void SWindow::SetVisible(BOOL show, BOOL update) {
    // Invalidated on both sides of the change, so that one of the calls meets the window while it
    // is visible, whether it appears or goes.
    if (update) InvalidateArea(nullptr);
    SendSwndMessage(WM_SHOWWINDOW, show, 0);
    if (update) InvalidateArea(nullptr);
}

void SWindow::SetEnabled(BOOL enable, BOOL update) {
    SendSwndMessage(WM_ENABLE, enable, 0);
    if (update) InvalidateArea(nullptr);
}

// Focus, capture, timers, caret.

void SWindow::SetFocus() {
    if (state_ & WndState_Invisible) return;
    if ((state_ & WndState_Disable) && IsFocusable()) return;
    if (container_) container_->SetSwndFocus(handle_);
}

void SWindow::DropFocus() {
    // Checked first, so that the focus of another window is not taken away.
    if (container_ && container_->GetFocusSwnd() == handle_) container_->SetSwndFocus(0);
}

BOOL SWindow::IsFocused() const { return container_ && container_->GetFocusSwnd() == handle_; }

SWND SWindow::SetCapture() { return container_ ? container_->SetSwndCapture(handle_) : 0; }

BOOL SWindow::ReleaseCapture() { return container_ ? container_->ReleaseSwndCapture() : FALSE; }

SWND SWindow::GetCaptureHandle() const { return container_ ? container_->GetSwndCapture() : 0; }

// The element has no native window, so the timer runs on the host window, and its native id
// combines the handle with the id. An id that cannot be encoded gives 0 and the timer is not
// started.
BOOL SWindow::StartTimer(char id, UINT elapse) {
    // Ids above 127 do not survive the encoding and would collide with lower ones.
    UINT_PTR nativeId = MakeHostTimerId(handle_, static_cast<unsigned char>(id));
    if (!nativeId || !container_) return FALSE;
    return SetTimer(container_->GetHostWindow(), nativeId, elapse, nullptr) != 0;
}

void SWindow::StopTimer(char id) {
    // Must be built exactly as in StartTimer, or KillTimer would miss the timer.
    UINT_PTR nativeId = MakeHostTimerId(handle_, static_cast<unsigned char>(id));
    if (nativeId && container_) KillTimer(container_->GetHostWindow(), nativeId);
}

// These timers are kept by STimer2 under handle and id, so the full UINT range can be used and no
// container is needed.
BOOL SWindow::StartTimer2(UINT id, UINT elapse) {
    STimer2* timers = STimer2::GetSingletonPtr();
    return timers ? timers->Start(handle_, id, elapse) : FALSE;
}

void SWindow::StopTimer2(UINT id) {
    if (STimer2* timers = STimer2::GetSingletonPtr()) timers->Stop(handle_, id);
}

BOOL SWindow::MakeCaret(HBITMAP bitmap, int width, int height) {
    return container_ ? container_->CreateCaret(handle_, bitmap, width, height) : FALSE;
}

void SWindow::DisplayCaret(BOOL show) {
    if (container_) container_->ShowCaret(show);
}

void SWindow::MoveCaret(int x, int y) {
    if (container_) container_->SetCaretPos(x, y);
}

void SWindow::FlushHostPaint() {
    if (container_) container_->UpdateWindow();
}

// Hit testing, tips and cursor.

SWND SWindow::HitTestChild(POINT point, BOOL flag) {
    // A point outside ends the search for the whole subtree: a child that sticks out of its parent
    // cannot be hit there.
    if (!ContainsPoint(point, FALSE)) return 0;
    if (IsNonClientPoint(point)) return handle_;
    // Goes from last to first, so a later sibling wins where two overlap. Hidden and
    // message-transparent children are skipped together with their subtrees.
    for (SWindow* child = lastChild_; child; child = child->prevSibling_) {
        if ((child->state_ & WndState_Invisible) || child->IsMsgTransparent()) continue;
        if (SWND hit = child->HitTestChild(point, flag)) return hit;
    }
    return handle_;
}

BOOL SWindow::QueryTipInfo(POINT, WindowTipInfo* info) {
    info->swnd = handle_;
    info->cookie = 0;
    info->rc = rect_;
    EventSwndUpdateTooltip args(this);
    FireEvent(&args);
    // Once a handler has set a tip its text is final, even an empty one, which suppresses the tip
    // instead of falling back to tipText_.
    if (args.setTip_) {
        info->text = args.tipText_;
        return !info->text.IsEmpty();
    }
    info->text = tipText_.GetText(FALSE);
    return !info->text.IsEmpty();
}

BOOL SWindow::UpdateCursor(POINT) {
    HCURSOR cursor = nullptr;
    if (SResProviderMgr* mgr = SResProviderMgr::GetSingletonPtr()) cursor = mgr->LoadCursor(style_.GetCursorName());
    SetCursor(cursor);
    return TRUE;
}

// Scale and colour.

void SWindow::ApplyScale(int scale) {
    style_.SetScale(scale);
    RescaleSkin(ncSkin_, scale);
    RescaleSkin(skin_, scale);
    SetLayoutDirty();
}

// Skins are looked up by name for each scale, so one without a name cannot be exchanged. If the
// pool has none for the new scale, the old skin stays.
void SWindow::RescaleSkin(ISkinObj*& slot, int scale) {
    if (!slot || !slot->GetName() || !*slot->GetName()) return;
    SSkinPoolMgr* pools = SSkinPoolMgr::GetSingletonPtr();
    ISkinObj* scaled = pools ? pools->GetSkin(slot->GetName(), scale) : nullptr;
    if (scaled) slot = scaled;
}

void SWindow::ApplyColorize(COLORREF colour) {
    if (colour == colorize_) return;
    colorize_ = colour;
    if (ncSkin_) ncSkin_->Colorize(colour);
    if (skin_) skin_->Colorize(colour);
    InvalidateArea(nullptr);
}

// The message reaches ApplyColorize in every window of the subtree, and those that already have
// the colour do nothing.
void SWindow::ColorizeTree(COLORREF colour) { BroadcastMessage(UM_SETCOLORIZE, colour, 0); }

void SWindow::NotifyAccessibility(DWORD event) {
    HWND host = container_ ? container_->GetHostWindow() : nullptr;
    // The event is raised on the host window with handle_ as the object id, which tells the
    // elements inside one host apart.
    NotifyWinEvent(event, host, static_cast<LONG>(handle_), CHILDID_SELF);
}

// Events.

BOOL SWindow::FireEvent(EventArgs* args) {
    // A muted window also stops the event from bubbling, so its owners and the container do not
    // see it.
    if (eventSet_.IsMuted()) return FALSE;
    eventSet_.Raise(args);
    // The order is subscribers, script handler, owner, container. Whoever clears bubbleUp_ ends
    // the journey, and handled_ then becomes the result.
    if (!args->bubbleUp_) return args->handled_ != 0;
    IScriptModule* script = container_ ? container_->GetScriptModule() : nullptr;
    const wchar_t* eventName = args->GetName();
    if (script && eventName && *eventName) {
        TStringT<char> handler = eventSet_.ScriptHandlerOf(eventName);
        if (!handler.IsEmpty()) {
            script->ExecuteEvent(handler, args);
            if (!args->bubbleUp_) return args->handled_ != 0;
        }
    }
    // The same args object travels on, so what a handler changed in it is seen by the owners and
    // by the code that fired it.
    if (SWindow* owner = GetOwner()) return owner->FireEvent(args);
    return container_ ? container_->OnWindowEvent(args) : FALSE;
}

BOOL SWindow::FireCommand() {
    EventCmd args(this);
    return FireEvent(&args);
}

BOOL SWindow::FireContextMenu(int x, int y) {
    EventCtxMenu args(this);
    args.x_ = x;
    args.y_ = y;
    FireEvent(&args);
    // The answer is what a handler left in cancel_, not the result of FireEvent.
    return args.cancel_;
}

}  // namespace LOOM
