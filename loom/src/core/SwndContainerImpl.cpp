/*
 * Takes the messages of a host window and passes them on to windows in its tree. DoFrameEvent
 * sorts them: keys that do not navigate go to the focused window, button and move messages to the
 * capture window or, without one, to the window under the pointer. The mouse methods share
 * capture_, hover_ and ncHover_; the last tells whether the pointer is on the non-client part of
 * the hovered window. These windows are kept as handles and turned into pointers by Lookup just
 * before use. After a move or a leave, TrackingPass brings the windows registered for hover
 * tracking up to date.
 */
#include "SwndContainerImpl.h"

#include <cwchar>
#include <vector>

#include "SResProviderMgr.h"

namespace LOOM {

namespace {

// The casts through short keep the sign: coordinates are negative on a monitor left of or above
// the primary one.
POINT PointOf(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }
LPARAM PackPoint(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }

// Accepts null, so the result of Lookup can be passed straight in; Hovered needs a real window.
BOOL Enabled(SWindow* w) { return w && !w->IsDisabled(TRUE); }
BOOL Hovered(SWindow* w) { return (w->GetState() & WndState_Hover) != 0; }

// The non-client form of a client mouse message.
UINT NonClientTwin(UINT message) {
    if (message == WM_MOUSEHOVER) return WM_NCMOUSEHOVER;
    // The client and non-client button messages run in the same order, 0x160 apart: WM_RBUTTONDOWN
    // (0x0204) becomes WM_NCRBUTTONDOWN (0x00A4). Messages outside the range, the wheel among
    // them, stay as they are.
    if (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK) return message - (WM_LBUTTONDOWN - WM_NCLBUTTONDOWN);
    return message;
}

}  // namespace

SwndContainerImpl::SwndContainerImpl() : focusManager_(this), dropTarget_(this) { SetContainer(this); }

SwndContainerImpl::~SwndContainerImpl() {
    timelineHandlers_.Clear();
    trackedWindows_.Clear();
}

BOOL SwndContainerImpl::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"SwndContainerImpl") == 0) || SWindow::IsClassName(name);
}

// Gives null for handle 0, before the window manager exists, and for a handle the manager no
// longer knows. Callers must test the result.
SWindow* SwndContainerImpl::Lookup(SWND handle) {
    SWindowMgr* mgr = SWindowMgr::GetSingletonPtr();
    return mgr && handle ? mgr->LookupWindow(handle) : nullptr;
}

void SwndContainerImpl::OnTimelineTick() {
    // Ticks that arrive while the container is hidden are dropped, not made up for later.
    if (!IsVisible(TRUE)) return;
    // Handlers may add or remove themselves while ticking.
    std::vector<ITimelineHandler*> handlers;
    for (auto* node = timelineHandlers_.GetHeadNode(); node; node = decltype(timelineHandlers_)::Next(node)) {
        handlers.push_back(node->data_);
    }
    for (ITimelineHandler* handler : handlers) handler->OnTimelineTick();
}

BOOL SwndContainerImpl::RegisterDragDrop(SWND window, IDropTarget* target) { return dropTarget_.Register(window, target); }

BOOL SwndContainerImpl::RevokeDragDrop(SWND window) { return dropTarget_.Revoke(window); }

BOOL SwndContainerImpl::ReleaseSwndCapture() {
    capture_ = 0;
    return TRUE;
}

// Returns the previous holder. A refused request also returns 0 but leaves the present capture in
// place, so 0 does not tell the two cases apart.
SWND SwndContainerImpl::SetSwndCapture(SWND window) {
    SWindow* w = Lookup(window);
    // A window that is gone cannot hold the capture any more than a disabled one.
    if (!w || w->IsDisabled(TRUE)) return 0;
    const SWND previous = capture_;
    capture_ = window;
    return previous;
}

void SwndContainerImpl::SetSwndFocus(SWND window) {
    if (window) {
        HWND host = GetHostWindow();
        // This comes before MoveFocusTo because SetFocus sends WM_SETFOCUS at once. When that
        // reaches DoFrameEvent it restores the saved focus, which would otherwise override the
        // window asked for here. A tool window host is never given the system focus.
        if (host && ::GetFocus() != host && !(GetWindowLongW(host, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) ::SetFocus(host);
    }
    focusManager_.MoveFocusTo(window);
}

BOOL SwndContainerImpl::AddTimelineHandler(ITimelineHandler* handler) {
    // A handler is listed once at most, so it gets one call per tick and one removal takes it out
    // completely.
    if (!handler || timelineHandlers_.Find(handler)) return FALSE;
    return timelineHandlers_.AddTail(handler) != nullptr;
}

BOOL SwndContainerImpl::RemoveTimelineHandler(ITimelineHandler* handler) {
    auto* node = timelineHandlers_.Find(handler);
    if (!node) return FALSE;
    timelineHandlers_.RemoveAt(node);
    return TRUE;
}

BOOL SwndContainerImpl::AddTrackMouseEvent(SWND window) {
    // The handle is not checked here; TrackingPass drops entries whose window is gone.
    if (trackedWindows_.Find(window)) return FALSE;
    return trackedWindows_.AddTail(window) != nullptr;
}

BOOL SwndContainerImpl::RemoveTrackMouseEvent(SWND window) {
    auto* node = trackedWindows_.Find(window);
    if (!node) return FALSE;
    trackedWindows_.RemoveAt(node);
    return TRUE;
}

// Numbers the tree in depth-first order, each parent before its children. A container with
// children A and B, where A has a child A1, gets 0, A 1, A1 2, B 3. Nothing is done unless
// zorderStale_ was set since the last run.
void SwndContainerImpl::BuildWndTreeZorder() {
    if (!zorderStale_) return;
    int order = 0;
    for (SWindow* w = this; w;) {
        w->SetZOrder(order++);
        if (SWindow* child = w->GetRelative(GSW_FIRSTCHILD)) {
            w = child;
            continue;
        }
        while (w && w != this && !w->GetRelative(GSW_NEXTSIBLING)) w = w->GetParent();
        // The climb ended either at a window that has a next sibling or back at the container, and
        // the latter ends the walk.
        w = (w && w != this) ? w->GetRelative(GSW_NEXTSIBLING) : nullptr;
    }
    zorderStale_ = FALSE;
}

// The window's own verdict becomes the container's handled flag, replacing the TRUE that
// DoFrameEvent set. Calls to SendSwndMessage that bypass this method leave the flag alone, which
// is why hover and leave messages do not affect it.
LRESULT SwndContainerImpl::Deliver(SWindow* window, UINT message, WPARAM wParam, LPARAM lParam) {
    BOOL handled = FALSE;
    const LRESULT result = window->SendSwndMessage(message, wParam, lParam, &handled);
    SetMsgHandled(handled);
    return result;
}

LRESULT SwndContainerImpl::DoFrameEvent(UINT message, WPARAM wParam, LPARAM lParam) {
    // A handler may drop the last other reference to the container, while the code after the call
    // still touches members. This reference keeps it alive until the method returns.
    SRefPtr<SWindow> hold(this);
    // Handled is the starting assumption; the branches that find no receiver set it back to FALSE.
    SetMsgHandled(TRUE);
    LRESULT result = 0;
    switch (message) {
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                focusManager_.SaveFocus();
            } else if (LOWORD(wParam) == WA_ACTIVE) {
                focusManager_.RestoreSavedFocus();
            }
            break;
        case WM_SETFOCUS:
            focusManager_.RestoreSavedFocus();
            break;
        case WM_KILLFOCUS:
            focusManager_.SaveFocus();
            break;
        case WM_ACTIVATEAPP:
            BroadcastMessage(message, wParam, lParam);
            break;
        case WM_SETCURSOR:
            result = OnSetCursor(lParam);
            break;
        case WM_KEYDOWN:
            OnKeyDown(wParam, lParam);
            break;
        case WM_KEYUP:
        case WM_CHAR:
        case WM_DEADCHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
        case WM_SYSDEADCHAR:
        case 0x0108:
        case WM_UNICHAR:
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
        case WM_IME_COMPOSITION:
        case WM_IME_CHAR:
            OnKeyEvent(message, wParam, lParam);
            break;
        case WM_MOUSEMOVE:
            OnMouseMove(wParam, PointOf(lParam));
            break;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            OnMouseWheel(message, wParam, lParam);
            break;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            break;
        default:
            // WM_MOUSEWHEEL falls within this range too, but its own case above takes it first.
            if ((message >= WM_LBUTTONDOWN && message <= 0x020D) || message == WM_MOUSEHOVER) {
                OnMouseEvent(message, wParam, lParam);
            } else {
                SetMsgHandled(FALSE);
            }
            break;
    }
    return result;
}

LRESULT SwndContainerImpl::OnSetCursor(LPARAM lParam) {
    const POINT pt = PointOf(lParam);
    SWindow* target = Lookup(capture_);
    // The capture window answers even when disabled, whereas a hovered window must be enabled.
    if (!target) {
        SWindow* hover = Lookup(hover_);
        if (Enabled(hover)) target = hover;
    }
    const BOOL answered = target ? target->UpdateCursor(pt) : FALSE;
    // With no target, or one that declines, the arrow is set so that the cursor of the window left
    // before does not linger.
    if (!answered) {
        SResProviderMgr* resources = SResProviderMgr::GetSingletonPtr();
        ::SetCursor(resources ? resources->LoadCursor(IDC_ARROW) : ::LoadCursorW(nullptr, IDC_ARROW));
    }
    return answered;
}

void SwndContainerImpl::OnKeyDown(WPARAM wParam, LPARAM lParam) {
    // A key the focus manager uses for navigation is finished here and never reaches the focused
    // window.
    if (focusManager_.HandleNavigationKey(static_cast<UINT>(wParam))) return;
    SWindow* focused = Lookup(GetFocusSwnd());
    if (!focused) {
        SetMsgHandled(FALSE);
        return;
    }
    Deliver(focused, WM_KEYDOWN, wParam, lParam);
}

void SwndContainerImpl::OnKeyEvent(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only character messages carry letters; the other key messages carry virtual keys, whose
    // codes 0x61-0x7A are the number pad and function keys, not letters.
    const BOOL character = message == WM_CHAR || message == WM_SYSCHAR;
    // With Alt held, 'f' (0x66) becomes 'F' (0x46). Virtual key codes of letters equal their
    // capitals, so the navigation check below can take the character as a key.
    if (character && GetKeyState(VK_MENU) < 0 && wParam >= 'a' && wParam <= 'z') wParam -= 'a' - 'A';
    // Alt with a character runs the accelerators. Tab and the other navigation keys were
    // offered with their WM_KEYDOWN already; offering their characters and releases too would
    // move the focus again.
    if (message == WM_SYSCHAR && focusManager_.HandleNavigationKey(static_cast<UINT>(wParam))) return;
    SWindow* focused = Lookup(GetFocusSwnd());
    if (!focused) {
        SetMsgHandled(FALSE);
        return;
    }
    Deliver(focused, message, wParam, lParam);
}

void SwndContainerImpl::OnMouseEvent(UINT message, WPARAM wParam, LPARAM lParam) {
    SWindow* target = Lookup(capture_);
    if (!target) {
        // The hit test is repeated for each button message, so the target does not depend on an
        // earlier mouse move.
        hover_ = HitTestChild(PointOf(lParam), FALSE);
        target = Lookup(hover_);
    }
    if (!Enabled(target)) {
        SetMsgHandled(FALSE);
        return;
    }
    // ncHover_ was settled by the last mouse move; while it is set, buttons and WM_MOUSEHOVER go
    // out in their non-client form.
    if (ncHover_) message = NonClientTwin(message);
    Deliver(target, message, wParam, lParam);
}

void SwndContainerImpl::OnMouseWheel(UINT message, WPARAM wParam, LPARAM lParam) {
    SWindow* target = Lookup(capture_);
    if (!target) {
        // The capture window comes first. Otherwise this setting chooses between the window under
        // the pointer and the one with the focus.
        if (IsSendWheel2Hover()) {
            hover_ = HitTestChild(PointOf(lParam), FALSE);
            target = Lookup(hover_);
        } else {
            target = Lookup(GetFocusSwnd());
        }
    }
    if (!Enabled(target)) {
        SetMsgHandled(FALSE);
        return;
    }
    Deliver(target, message, wParam, lParam);
}

// Every message may run handlers that destroy windows, the host included, so windows are
// looked up again by handle after each one.
void SwndContainerImpl::OnMouseMove(WPARAM wParam, POINT point) {
    const LPARAM lParam = PackPoint(point);
    // During a capture only the capture window can be hovered. With the pointer outside it hover_
    // becomes 0 and a leave is sent, yet the moves still go to it, as a drag needs.
    if (SWindow* capture = Lookup(capture_)) {
        const SWND captureHandle = capture_;
        const BOOL inside = capture->ContainsPoint(point, FALSE);
        const SWND newHover = inside ? captureHandle : 0;
        if (newHover != hover_) {
            const SWND old = hover_;
            // hover_ changes before any message goes out, so a handler that causes another move
            // compares against the new window and does not repeat the leave.
            hover_ = newHover;
            SendLeave(old);
            SWindow* c = Lookup(captureHandle);
            if (inside && c && !Hovered(c)) SendHover(captureHandle, wParam, lParam);
        }
        if (SWindow* c = Lookup(captureHandle)) Deliver(c, ncHover_ ? WM_NCMOUSEMOVE : WM_MOUSEMOVE, wParam, lParam);
    } else {
        const SWND hit = HitTestChild(point, FALSE);
        if (hit != hover_) {
            const SWND old = hover_;
            hover_ = hit;
            SWindow* oldWindow = Lookup(old);
            // A tracked window that still contains the point keeps its hover, for instance when
            // the pointer moves from a tracked panel onto a button inside it. TrackingPass sends
            // its leave once the pointer is outside its rectangle.
            const BOOL keepsOwnHover = oldWindow && trackedWindows_.Find(old) && oldWindow->ContainsPoint(point, FALSE);
            if (!keepsOwnHover) SendLeave(old);
            SWindow* h = Lookup(hit);
            if (Enabled(h) && !Hovered(h)) {
                // This must stay between the two sends: SendLeave needs the value that belongs to
                // the old window, SendHover the one for the new window.
                ncHover_ = h->IsNonClientPoint(point);
                SendHover(hit, wParam, lParam);
            }
            h = Lookup(hit);
            if (Enabled(h)) Deliver(h, ncHover_ ? WM_NCMOUSEMOVE : WM_MOUSEMOVE, wParam, lParam);
        } else if (SWindow* h = Lookup(hit); Enabled(h)) {
            const BOOL nonClient = h->IsNonClientPoint(point);
            // The pointer crossed between the client and non-client parts of one window. The
            // window stays hovered as a whole, so only the non-client message is sent.
            if (nonClient != ncHover_) {
                ncHover_ = nonClient;
                h->SendSwndMessage(nonClient ? WM_NCMOUSEHOVER : WM_NCMOUSELEAVE, wParam, lParam);
            }
            h = Lookup(hit);
            if (h) Deliver(h, ncHover_ ? WM_NCMOUSEMOVE : WM_MOUSEMOVE, wParam, lParam);
        }
    }
    TrackingPass(point, FALSE);
}

// The non-client leave goes first, then the client one, with a second lookup because the first
// handler may have destroyed the window. SendHover keeps the same order.
void SwndContainerImpl::SendLeave(SWND window) {
    if (ncHover_) {
        if (SWindow* w = Lookup(window)) w->SendSwndMessage(WM_NCMOUSELEAVE);
    }
    if (SWindow* w = Lookup(window)) w->SendSwndMessage(WM_MOUSELEAVE);
}

void SwndContainerImpl::SendHover(SWND window, WPARAM wParam, LPARAM lParam) {
    if (ncHover_) {
        if (SWindow* w = Lookup(window)) w->SendSwndMessage(WM_NCMOUSEHOVER, wParam, lParam);
    }
    if (SWindow* w = Lookup(window)) w->SendSwndMessage(WM_MOUSEHOVER, wParam, lParam);
}

// The capture window, if there is one, gets the leave in place of the hovered window. hover_ is
// cleared last, so handlers called from here still see the window being left.
void SwndContainerImpl::OnMouseLeave() {
    if (SWindow* capture = Lookup(capture_)) {
        capture->SendSwndMessage(WM_MOUSELEAVE);
    } else if (SWindow* hover = Lookup(hover_); Enabled(hover)) {
        const SWND handle = hover_;
        hover->SendSwndMessage(WM_MOUSELEAVE);
        if (ncHover_) {
            if (SWindow* w = Lookup(handle)) w->SendSwndMessage(WM_NCMOUSELEAVE);
        }
    }
    // The point is not read when leaving is TRUE.
    TrackingPass(POINT{}, TRUE);
    hover_ = 0;
}

// Works from window rectangles instead of the hit test, so a tracked parent can be hovered
// together with the child that covers it. The Hovered tests leave out windows whose state is
// already right. When the pointer leaves the host, every visible hovered window in the list gets a
// leave.
void SwndContainerImpl::TrackingPass(POINT point, BOOL leaving) {
    // Handlers may change the list, and so does the removal of dead handles below; the loop
    // therefore runs over a copy.
    std::vector<SWND> handles;
    for (auto* node = trackedWindows_.GetHeadNode(); node; node = decltype(trackedWindows_)::Next(node)) {
        handles.push_back(node->data_);
    }
    for (SWND handle : handles) {
        SWindow* w = Lookup(handle);
        if (!w) {
            RemoveTrackMouseEvent(handle);
            continue;
        }
        const BOOL visible = w->IsVisible(TRUE);
        if (leaving) {
            if (visible && Hovered(w)) w->SendSwndMessage(WM_MOUSELEAVE);
            continue;
        }
        RECT rc = w->GetWindowRect();
        const BOOL inside = PtInRect(&rc, point);
        if (visible && inside && !Hovered(w)) {
            w->SendSwndMessage(WM_MOUSEHOVER);
        } else if (!inside && Hovered(w)) {
            w->SendSwndMessage(WM_MOUSELEAVE);
        }
    }
}

}  // namespace LOOM
