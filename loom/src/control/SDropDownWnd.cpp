/*
 * Runs the popup window of a drop-down, from its creation to the delete in OnFinalMessage. While
 * it lives, the object is a message filter on the loop of its owner's container, and so sees
 * messages meant for other windows and forwards some of them to itself. The shared state is
 * exitCode_: it stays kExitNone while the list is open, the first reason to close is kept, and
 * later calls to EndDropDown do nothing. The owner is told twice, after the window has its layout
 * and again during WM_DESTROY, when the exit code is settled. The combo box variant also steers
 * the wheel and a few keys to the list.
 */
#include "control/SDropDownWnd.h"

#include <windowsx.h>

#include <cstdio>

#include "SLog.h"
#include "SStringConvert.h"
#include "SWindow.h"
#include "SXml.h"

namespace LOOM {

namespace {

// A null at any link (owner, window, container) gives null, which GetMessageLoop takes as the sign
// to use the host's own loop.
SMessageLoop* OwnerLoop(ISDropDownOwner* owner) {
    SWindow* window = owner ? owner->GetDropDownOwner() : nullptr;
    ISwndContainer* container = window ? window->GetContainer() : nullptr;
    return container ? container->GetMessageLoop() : nullptr;
}

HWND OwnerHost(ISDropDownOwner* owner) {
    SWindow* window = owner ? owner->GetDropDownOwner() : nullptr;
    ISwndContainer* container = window ? window->GetContainer() : nullptr;
    return container ? container->GetHostWindow() : nullptr;
}

// Mouse capture brings in points left of or above the window, so the coordinates must be read as
// signed. The right and bottom edges count as outside: in a client 100 wide, x = 99 is inside and
// x = 100 is not.
BOOL PointOutsideClient(HWND hwnd, LPARAM lParam) {
    RECT client{};
    ::GetClientRect(hwnd, &client);
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return !::PtInRect(&client, point);
}

}  // namespace

SDropDownWnd::SDropDownWnd(ISDropDownOwner* owner) : SHostWnd(nullptr), owner_(owner) {
    // The loop is kept rather than looked up again, so the destructor takes the filter off the
    // same loop it was put on, even if the owner has since lost its container.
    ownerLoop_ = OwnerLoop(owner);
    if (ownerLoop_) ownerLoop_->AddMessageFilter(this);
}

SDropDownWnd::~SDropDownWnd() {
    if (ownerLoop_) ownerLoop_->RemoveMessageFilter(this);
}

BOOL SDropDownWnd::Create(const RECT& rect, LPVOID, DWORD style, DWORD exStyle) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Never activated: a window manager that focused the list on a click would take the
    // activation from the owner's window, whose combo then closes the list before the click
    // reaches it.
    HWND hwnd = SHostWnd::Create(OwnerHost(owner_), style, exStyle | WS_EX_NOACTIVATE, rect.left, rect.top, width,
                                 height);
    if (!hwnd) {
        LOOM_LOG(kLogError, "LOOM::SDropDownWnd::Create", "SDropDownWnd::Create - the popup could not be made (%lu)",
                 ::GetLastError());
        return FALSE;
    }
    // A zero size makes the host centre itself on its owner; the drop-down keeps its place.
    ::SetWindowPos(hwnd, nullptr, rect.left, rect.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // An empty style still builds a bare root, so the owner's OnCreateDropDown finds a window
    // whose layout has been set up and can load its own style over it.
    LoadRootStyle(pugi::xml_node(), nullptr);
    if (owner_) owner_->OnCreateDropDown(this);
    return TRUE;
}

// Wraps the style in a fresh document, a LOOM element holding one root, and loads that as the host
// layout. The style's attributes and children are copied onto root; a null style leaves root
// empty. The window must exist, since its styles and client size are read here.
BOOL SDropDownWnd::LoadRootStyle(pugi::xml_node style, const wchar_t* trCtx) {
    if (!GetHwnd()) return FALSE;
    SXmlDoc doc;
    pugi::xml_node host = doc.append_child("LOOM");
    // The popup's own styles stay as they were made: the layout adds none.
    char number[24];
    // WS_VISIBLE is masked out so the layout does not carry the current visibility: 0x90000000 is
    // written as 0x80000000. The 24 characters are ample for the prefix, eight digits and the
    // terminator.
    std::snprintf(number, sizeof(number), "0x%lx", static_cast<unsigned long>(::GetWindowLongW(GetHwnd(), GWL_STYLE) & ~WS_VISIBLE));
    host.append_attribute("wndStyle") = number;
    std::snprintf(number, sizeof(number), "0x%lx", static_cast<unsigned long>(::GetWindowLongW(GetHwnd(), GWL_EXSTYLE)));
    host.append_attribute("wndStyleEx") = number;
    if (trCtx && *trCtx) {
        host.append_attribute("trCtx") = static_cast<const char*>(ConvertWideToMultiByte(trCtx, CP_UTF8));
    }
    pugi::xml_node root = host.append_child("root");
    if (style) {
        for (pugi::xml_attribute attr = style.first_attribute(); attr; attr = attr.next_attribute()) {
            // The translation context comes from the trCtx parameter and sits on the host element,
            // so the style's own copy is left out of root.
            if (AttributeNameIs(XmlName(attr), L"trCtx")) continue;
            root.append_attribute(attr.name()) = attr.value();
        }
        for (pugi::xml_node child = style.first_child(); child; child = child.next_sibling()) root.append_copy(child);
    }
    RECT client{};
    ::GetClientRect(GetHwnd(), &client);
    return InitFromLayoutXml(host, client.right, client.bottom);
}

// The code is stored before the window is destroyed, because the WM_DESTROY handler would
// otherwise record a cancel in its place. It also stops a second close when losing the focus
// during destruction leads back here. Callers should not touch members afterwards: the object may
// be deleted.
void SDropDownWnd::EndDropDown(int exitCode) {
    if (exitCode_ != kExitNone) return;
    exitCode_ = exitCode;
    if (GetHwnd()) DestroyWindow();
}

BOOL SDropDownWnd::ReleaseSwndCapture() {
    // Once an exit code is set the capture is not taken again, so a closing window does not hold
    // on to the mouse.
    if (!SHostWnd::ReleaseSwndCapture()) return FALSE;
    // Clicks outside must keep reaching the drop-down so that it can close.
    if (GetHwnd() && exitCode_ == kExitNone) ::SetCapture(GetHwnd());
    return TRUE;
}

SMessageLoop* SDropDownWnd::GetMessageLoop() { return ownerLoop_ ? ownerLoop_ : SHostWnd::GetMessageLoop(); }

// Returning TRUE ends the handling with lResult as the answer; a case that breaks goes on to the
// base host.
BOOL SDropDownWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD dwMsgMapID) {
    switch (uMsg) {
    case WM_DESTROY:
        // Whoever destroys the window (also its owner going away) ends the drop-down.
        if (exitCode_ == kExitNone) exitCode_ = kExitCancelled;
        if (::GetCapture() == hWnd) ::ReleaseCapture();
        if (owner_) owner_->OnDestroyDropDown(this);
        break;
    case WM_ACTIVATE:
        lResult = 0;
        return TRUE;
    case WM_KILLFOCUS:
        // wParam is the window that gains the focus. It is null when no window does, and that
        // closes the list too.
        if (reinterpret_cast<HWND>(wParam) != hWnd) {
            EndDropDown(kExitCancelled);
            lResult = 0;
            return TRUE;
        }
        break;
    case WM_ACTIVATEAPP:
        // A zero wParam means the application is being deactivated. The message may come directly
        // or be passed on by FilterMessage.
        if (!wParam) {
            EndDropDown(kExitCancelled);
            lResult = 0;
            return TRUE;
        }
        break;
    case WM_MOUSEACTIVATE:
        lResult = MA_NOACTIVATEANDEAT;
        return TRUE;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            // Return reports a choice and Escape a cancel; the owner tells them apart by the exit
            // code.
            EndDropDown(wParam == VK_RETURN ? kExitChosen : kExitCancelled);
            lResult = 0;
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        if (PointOutsideClient(hWnd, lParam)) {
            EndDropDown(kExitCancelled);
            lResult = 0;
            return TRUE;
        }
        // Arms the next release: without a press that began inside, WM_LBUTTONUP is swallowed
        // before the content sees it.
        clicked_ = TRUE;
        break;
    case WM_LBUTTONUP: {
        lResult = 0;
        // The release of the click that opened the drop-down is not a choice.
        if (!clicked_) return TRUE;
        clicked_ = FALSE;
        SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
        if (exitCode_ == kExitNone && ::IsWindow(hWnd) && PointOutsideClient(hWnd, lParam)) EndDropDown(kExitCancelled);
        return TRUE;
    }
    default: break;
    }
    return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void SDropDownWnd::OnFinalMessage(HWND hWnd) {
    SHostWnd::OnFinalMessage(hWnd);
    delete this;  // the window owns itself: freed after its last message
}

BOOL SDropDownWnd::FilterMessage(MSG* pMsg) {
    if (!IsOwnWindowAlive()) return FALSE;
    // A message already addressed to this window is not forwarded, or it would be handled twice.
    // The filter returns FALSE in either case, so the original still goes to its target.
    if (pMsg->message == WM_ACTIVATEAPP && pMsg->hwnd != GetHwnd()) {
        ::SendMessageW(GetHwnd(), WM_ACTIVATEAPP, pMsg->wParam, pMsg->lParam);
    } else if (pMsg->message == WM_MOUSEMOVE) {
        ::SendMessageW(GetHwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(GetHwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
    return FALSE;
}

// The focus stays with the owner, so the keys that work the list are taken from the loop and sent
// to the popup. Up, Down, Return, Escape and the wheel are redirected; a letter key returns FALSE
// and still reaches the window it was meant for.
BOOL SDropDownWnd_ComboBox::FilterMessage(MSG* pMsg) {
    if (SDropDownWnd::FilterMessage(pMsg)) return TRUE;
    if (!IsOwnWindowAlive()) return FALSE;
    BOOL redirect = pMsg->message == WM_MOUSEWHEEL;
    if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) {
        redirect = pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_UP ||
                   pMsg->wParam == VK_DOWN;
    }
    if (!redirect) return FALSE;
    // This object may be gone when the send returns (Return and Escape end it).
    ::SendMessageW(GetHwnd(), pMsg->message, pMsg->wParam, pMsg->lParam);
    // TRUE keeps the message from its first target as well, so one press of Down does not act
    // twice. No member is read after the send.
    return TRUE;
}

}  // namespace LOOM
