/*
 * Runs popup menus in windows of its own instead of the system's. LoadMenu builds the host window
 * and the tree of items; TrackPopupMenu then shows the menu, runs a private message loop until the
 * run ends, and hides it again. Open menus share one reference-counted run record holding owner,
 * scale, shown menus and result, and the loop, the sub-menus and the event handlers meet through
 * it. Item events arrive in HandleEvent, which opens sub-menus or ends the run with the chosen ID.
 * Tracking before a successful load returns -1.
 */
#include "control/SMenuEx.h"

#include <algorithm>
#include <cwctype>

#include "SApplication.h"
#include "SLog.h"
#include "SXml.h"
#include "SplitString.h"

namespace LOOM {

namespace {

// Holds no reference of its own: Acquire sets it, and the record's destructor clears it when the
// last holder lets go.
SMenuExRunData* gRunData = nullptr;

// The menu window never takes activation: the owner keeps the keyboard and the loop hands
// keys to the deepest menu.
constexpr DWORD kMenuExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;

bool IsMenuNode(pugi::xml_node node) {
    TStringT<wchar_t> tag = XmlName(node);
    return AttributeNameIs(tag, L"menuRoot") || AttributeNameIs(tag, L"menuItem");
}

SMenuEx* MenuOfWindow(HWND hwnd) {
    CSimpleWndHelper* helper = CSimpleWndHelper::GetSingletonPtr();
    return helper ? dynamic_cast<SMenuEx*>(helper->Lookup(hwnd)) : nullptr;
}

}  // namespace

// The run record.

SMenuExRunData::~SMenuExRunData() {
    if (gRunData == this) gRunData = nullptr;
}

SMenuExRunData* SMenuExRunData::Current() { return gRunData; }

// Joins the run in progress if there is one; owner and scale then go unused and the first caller's
// stay in force. Either way the caller owes one Release.
SMenuExRunData* SMenuExRunData::Acquire(HWND owner, int scale) {
    if (gRunData) {
        gRunData->AddRef();
        return gRunData;
    }
    gRunData = MakeRef<SMenuExRunData>(owner, scale).Detach();  // the caller's reference
    return gRunData;
}

BOOL SMenuExRunData::IsShownMenu(HWND hwnd) const {
    return hwnd && std::any_of(shown_.begin(), shown_.end(), [hwnd](SMenuEx* m) { return m->GetHwnd() == hwnd; });
}

// Building.

SMenuEx::SMenuEx() : SHostWnd(nullptr) {}

SMenuEx::SMenuEx(SMenuExItem* parentItem) : SHostWnd(nullptr), parentItem_(parentItem) {}

// A menu still on screen is hidden before its window goes, so the run's list of shown menus does
// not keep a pointer to a dead object.
SMenuEx::~SMenuEx() {
    if (SMenuExRunData* run = SMenuExRunData::Current()) {
        if (run->IsShownMenu(GetHwnd())) HideMenu(TRUE);
    }
    if (GetHwnd()) DestroyWindow();
}

BOOL SMenuEx::LoadMenu(const wchar_t* resourceId, HWND owner) {
    SApplication* app = SApplication::GetSingletonPtr();
    if (!resourceId || !app) return FALSE;
    SDynArray<TStringT<wchar_t>> parts;
    TStringT<wchar_t> type = L"SMENUEX";
    TStringT<wchar_t> name = resourceId;
    // Two parts mean type and name; any other count keeps the defaults set above.
    if (SplitResourceRef(name, parts) == 2) {
        type = parts[0];
        name = parts[1];
    }
    SXmlDoc doc;
    if (!app->LoadXmlResource(doc, name, type)) {
        LOOM_LOG(kLogError, "LOOM::SMenuEx::LoadMenu", "SMenuEx::LoadMenu - no menu resource %S:%S",
                 static_cast<const wchar_t*>(type), static_cast<const wchar_t*>(name));
        return FALSE;
    }
    return LoadMenu(doc.document_element(), owner);
}

// Refuses a second load while the window exists. Sub-menus come here from
// SMenuExItem::CreateChildrenFromXml while their parent is still loading, so one outer call builds
// the whole nest.
BOOL SMenuEx::LoadMenu(pugi::xml_node node, HWND owner) {
    if (GetHwnd() || !node || !IsMenuNode(node)) return FALSE;
    if (!Create(owner, WS_POPUP, kMenuExStyle, 0, 0, 0, 0)) {
        LOOM_LOG(kLogError, "LOOM::SMenuEx::LoadMenu", "SMenuEx::LoadMenu - the menu window could not be made (%lu)",
                 ::GetLastError());
        return FALSE;
    }
    SXmlDoc layout;
    pugi::xml_node host = layout.append_child("LOOM");
    host.append_attribute("translucent") = "1";
    if (!parentItem_) {
        if (pugi::xml_attribute context = XmlAttribute(node, L"trCtx")) host.append_attribute("trCtx") = context.value();
    }
    InitFromLayoutXml(host, 0, 0);
    owner_ = owner;
    root_ = NewRef<SMenuExRoot>(this);
    if (!root_) return FALSE;
    InsertChild(root_);  // the tree takes the creator's reference
    root_->LoadXml(node);
    // Done after LoadXml so that filling the window has the last word over a size read from the
    // element.
    root_->GetLayoutParam()->SetMatchParent(kLayoutBoth);
    return TRUE;
}

// Running.

int SMenuEx::TrackPopupMenu(UINT flags, int x, int y, HWND owner, int scale) {
    // The owner's top-level window must come to the front first, because RunMenu leaves its loop
    // as soon as that window is not the foreground one.
    if (!GetHwnd() || !root_) return -1;
    SMenuExRunData* run = SMenuExRunData::Acquire(owner, scale);
    HWND active = (owner && ::IsWindowEnabled(owner)) ? owner : ::GetActiveWindow();
    HWND topLevel = active ? ::GetAncestor(active, GA_ROOT) : nullptr;
    if (topLevel) ::SetForegroundWindow(topLevel);

    ShowMenu(flags, x, y);
    RunMenu(topLevel);
    HideMenu(FALSE);

    if (active && ::IsWindow(active)) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ::ScreenToClient(active, &cursor);
        ::PostMessageW(active, WM_MOUSEMOVE, 0, MAKELPARAM(cursor.x, cursor.y));
    }
    // Read before Release, which may destroy the record.
    const int result = run->result_;
    run->Release();
    // A dismissed menu (0, or -1 when another window came to the front) chose nothing.
    const int chosen = result > 0 ? result : 0;
    if (flags & TPM_RETURNCMD) return chosen;
    // Without TPM_RETURNCMD the return value is 1 whether or not anything was chosen, so this
    // message is how the owner learns of a choice.
    if (chosen && owner && ::IsWindow(owner)) ::SendMessageW(owner, WM_COMMAND, LOWORD(chosen), 0);
    return 1;
}

void SMenuEx::EndMenu(int command) {
    SMenuExRunData* run = SMenuExRunData::Current();
    if (!run) return;
    run->End(command);
    if (run->owner_ && ::IsWindow(run->owner_)) ::PostMessageW(run->owner_, WM_NULL, 0, 0);
    else ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
}

// Looks at each message before taking it, so a click outside the menus can end the run and still
// reach its window. The run also ends on exit_, on a change of foreground window and on WM_QUIT.
void SMenuEx::RunMenu(HWND topLevel) {
    SMenuExRunData* run = SMenuExRunData::Current();
    if (!run) return;
    BOOL quit = FALSE;
    WPARAM quitCode = 0;
    HWND mouseTarget = nullptr;
    while (!run->exit_ && (!topLevel || ::GetForegroundWindow() == topLevel)) {
        MSG msg;
        // The wait is capped at 10 ms because a change of foreground window need not put a message
        // in this queue; the loop condition has to be tested again.
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            continue;
        }
        switch (msg.message) {
        case WM_QUIT:
            // Only noted here; it is posted again after the loop so that the outer loop ends as
            // well.
            quit = TRUE;
            quitCode = msg.wParam;
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
            if (!run->IsShownMenu(msg.hwnd)) {
                // The click stays queued for the window it was meant for.
                run->End(0);
                return;
            }
            if (SMenuEx* menu = MenuOfWindow(msg.hwnd)) menu->HideSubMenu();
            break;
        default:
            break;
        }
        // Take the message looked at, not whatever comes first now: looking at input asks its
        // window things, and a message posted meanwhile would be taken in its place and lost.
        MSG removed;
        if (!::PeekMessageW(&removed, nullptr, msg.message, msg.message, PM_REMOVE)) continue;
        if (quit) break;
        msg = removed;
        switch (msg.message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_IME_CHAR:
            // Looked up for each key: once Right has opened a sub-menu the next Down goes there,
            // and after Left to its parent again.
            if (SMenuEx* last = run->LastShown()) msg.hwnd = last->GetHwnd();
            break;
        default:
            break;
        }
        // Only menus are remembered as the target, so a menu gets its leave message once, on the
        // first move over another window.
        if (msg.message == WM_MOUSEMOVE && msg.hwnd != mouseTarget) {
            if (mouseTarget) ::SendMessageW(mouseTarget, WM_MOUSELEAVE, 0, 0);
            mouseTarget = run->IsShownMenu(msg.hwnd) ? msg.hwnd : nullptr;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (quit) ::PostQuitMessage(static_cast<int>(quitCode));
}

// The owner is told first so that it can change items, then the scale goes to the tree, and only
// then is the menu measured; otherwise the window would be sized for old content. For a sub-menu
// ShowSubMenu has already sent the notice, so the first call does nothing.
void SMenuEx::ShowMenu(UINT flags, int x, int y) {
    SendInitPopupMenu(0);
    const int scale = GetScale();
    BroadcastMessage(UM_SETSCALE, scale);
    SIZE size = root_->MeasureDesiredSize(10000, 10000);
    RECT rootRect{0, 0, size.cx, size.cy};
    root_->ApplyLayoutRect(&rootRect);
    const int w = size.cx;
    const int h = size.cy;

    if (flags & TPM_CENTERALIGN) x -= w / 2;
    else if (flags & TPM_RIGHTALIGN) x -= w;
    if (flags & TPM_VCENTERALIGN) y -= h / 2;
    else if (flags & TPM_BOTTOMALIGN) y -= h;

    MONITORINFO info{};
    info.cbSize = sizeof(info);
    RECT monitor{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (::GetMonitorInfoW(::MonitorFromWindow(GetHwnd(), MONITOR_DEFAULTTOPRIMARY), &info)) monitor = info.rcMonitor;
    const int offset = parentItem_ ? root_->SubMenuOffset() : 0;
    RECT box = PlaceMenu(RECT{x, y, x + w, y + h}, monitor, offset, parentItem_ ? parentItem_->GetMenu() : nullptr);

    ::SetWindowPos(GetHwnd(), HWND_TOPMOST, box.left, box.top, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (SMenuExRunData* run = SMenuExRunData::Current()) run->PushShown(this);
}

// Moves the box without resizing it. An overflowing sub-menu is flipped to the parent's other side
// or pushed inside the monitor; a top menu is flipped about its anchor point.
RECT SMenuEx::PlaceMenu(RECT box, const RECT& monitor, int offset, const SMenuEx* parent) {
    const int w = box.right - box.left;
    const int h = box.bottom - box.top;
    const bool fits = box.left >= monitor.left && box.top >= monitor.top && box.right <= monitor.right &&
                      box.bottom <= monitor.bottom;
    int x = box.left;
    int y = box.top;
    if (fits) {
        x += offset;
    } else if (parent) {
        if (box.right > monitor.right) {
            RECT parentRect{};
            ::GetWindowRect(parent->GetHwnd(), &parentRect);
            // The box starts at the parent's right edge, so this puts it left of the parent. With
            // a parent from 1700 to 1850, width 200 and offset 4 on a 1920 wide monitor, x is 1850
            // - 150 - 4 - 200 = 1496, ending at 1696.
            x += parentRect.left - parentRect.right - offset - w;
        } else {
            x += offset;
        }
        if (x < monitor.left) x = monitor.left;
        else if (x + w > monitor.right) x = monitor.right - w;
        if (y < monitor.top) y = monitor.top;
        else if (y + h > monitor.bottom) y = monitor.bottom - h;
    } else {
        // With no offset, a 200 by 300 menu opened at 1900, 1000 on a 1920 by 1080 monitor moves
        // to 1700, 700.
        if (box.right > monitor.right) x -= offset + w;
        else x += offset;
        if (box.top < monitor.top) y += h;
        else if (box.bottom > monitor.bottom) y -= h;
    }
    return RECT{x, y, x + w, y + h};
}

// Closes from the deepest menu up. The sub-menu goes first because it is found through selected_,
// cleared below, and because PopShown is not told which menu leaves. A menu already hidden returns
// early, so a second call does not pop another entry.
void SMenuEx::HideMenu(BOOL keepParentSelection) {
    if (!GetHwnd() || !::IsWindowVisible(GetHwnd())) return;
    HideSubMenu();
    KillTimer(kTimerSubMenu);
    pendingItem_ = nullptr;
    ::SetWindowPos(GetHwnd(), nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    if (selected_) Highlight(selected_, FALSE);
    selected_ = nullptr;
    // The owner hears of the menu again the next time it opens.
    initPopupSent_ = FALSE;
    if (SMenuExRunData* run = SMenuExRunData::Current()) run->PopShown();
    // Escape and Left in a sub-menu pass TRUE, so the keyboard stays on the item that opened it.
    if (parentItem_ && !keepParentSelection) {
        SMenuEx* parent = parentItem_->GetMenu();
        if (parent && parent->selected_) {
            parent->Highlight(parent->selected_, FALSE);
            parent->selected_ = nullptr;
        }
    }
}

void SMenuEx::HideSubMenu() {
    if (selected_ && selected_->GetSubMenu()) selected_->GetSubMenu()->HideMenu(FALSE);
}

void SMenuEx::ShowSubMenu(SMenuExItem* item, BOOL selectFirst) {
    // A window timer repeats until killed, and a pending hover must not replace the sub-menu
    // opened now.
    KillTimer(kTimerSubMenu);
    pendingItem_ = nullptr;
    SMenuEx* sub = item ? item->GetSubMenu() : nullptr;
    if (!sub || !sub->GetHwnd()) return;
    if (selected_ == item && ::IsWindowVisible(sub->GetHwnd())) {
        if (selectFirst && !sub->selected_) sub->SelectItem(sub->root_->FindNextItem(nullptr, TRUE));
        return;
    }
    HideSubMenu();
    // The index is the item's zero-based place with separators counted, so the third child gives
    // 2. Left to ShowMenu, the notice would carry 0.
    if (!sub->initPopupSent_) {
        int index = 0;
        for (SWindow* w = item->GetRelative(GSW_PREVSIBLING); w; w = w->GetRelative(GSW_PREVSIBLING)) ++index;
        sub->SendInitPopupMenu(index);
    }
    RECT itemRect = item->GetWindowRect();
    RECT menuRect{};
    ::GetWindowRect(GetHwnd(), &menuRect);
    POINT itemTop{itemRect.left, itemRect.top};
    ::ClientToScreen(GetHwnd(), &itemTop);

    if (selected_) Highlight(selected_, FALSE);
    // HideSubMenu finds the open sub-menu through selected_, so this must be set even when the
    // mouse opened it.
    selected_ = item;
    Highlight(item, TRUE);

    ::SetWindowLongPtrW(sub->GetHwnd(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetHwnd()));
    sub->ShowMenu(0, menuRect.right, itemTop.y);
    if (selectFirst) sub->SelectItem(sub->root_->FindNextItem(nullptr, TRUE));
}

// One notice per opening: the flag goes up before the send, so a handler that leads back here
// causes no second one, and HideMenu lowers it. WPARAM is this SMenuEx pointer, not an HMENU as in
// the system's message.
void SMenuEx::SendInitPopupMenu(int index) {
    if (initPopupSent_) return;
    initPopupSent_ = TRUE;
    SMenuExRunData* run = SMenuExRunData::Current();
    if (run && run->owner_ && ::IsWindow(run->owner_)) {
        ::SendMessageW(run->owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(this), index);
    }
}

// Borrows the check state as the selection mark, which EraseItem paints like hover. An item's tick
// is separate, kept in its check_.
void SMenuEx::Highlight(SMenuExItem* item, BOOL on) {
    if (!item) return;
    if (on) item->ModifyState(WndState_Check, 0, TRUE);
    else item->ModifyState(0, WndState_Check, TRUE);
}

void SMenuEx::SelectItem(SMenuExItem* item) {
    if (selected_) Highlight(selected_, FALSE);
    selected_ = item;
    if (item) {
        Highlight(item, TRUE);
        item->Invalidate();
    }
}

// Messages and events.

BOOL SMenuEx::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                   DWORD dwMsgMapID) {
    switch (uMsg) {
    case WM_MOUSEACTIVATE:
        lResult = MA_NOACTIVATE;
        return TRUE;
    case WM_TIMER:
        if (wParam != kTimerSubMenu) break;
        if (pendingItem_) ShowSubMenu(pendingItem_, FALSE);
        else KillTimer(kTimerSubMenu);
        lResult = 0;
        return TRUE;
    case WM_KEYDOWN:
        if (!OnKeyDown(static_cast<UINT>(wParam))) break;
        lResult = 0;
        return TRUE;
    case WM_DESTROY: {
        // The base class goes first because it tears the tree down; OnKeyDown and TrackPopupMenu
        // test root_ afterwards.
        BOOL handled = SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
        // The items (and their sub-menus) went with the tree.
        root_ = nullptr;
        selected_ = pendingItem_ = nullptr;
        return handled;
    }
    default:
        break;
    }
    return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

// TRUE means the key was used up. A printable key counts as used even if no item claims it; others
// go on to the host.
BOOL SMenuEx::OnKeyDown(UINT vk) {
    SMenuExRunData* run = SMenuExRunData::Current();
    if (!root_) return FALSE;
    switch (vk) {
    case VK_RETURN:
        if (selected_) selected_->FireCommand();
        return TRUE;
    case VK_ESCAPE:
    case VK_LEFT:
        if (parentItem_) HideMenu(TRUE);
        else if (run) run->End(0);
        return TRUE;
    case VK_UP:
    case VK_DOWN:
        SelectItem(root_->FindNextItem(selected_, vk == VK_DOWN));
        return TRUE;
    case VK_RIGHT:
        if (selected_ && selected_->GetSubMenu()) ShowSubMenu(selected_, TRUE);
        return TRUE;
    default:
        break;
    }
    // The mask drops the top bit, which marks a dead key. Keys with no character give 0 and are
    // refused.
    const UINT ch = ::MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x7FFFFFFF;
    if (ch < 0x20 || ch == 0x7F) return FALSE;
    const wint_t key = std::towlower(static_cast<wint_t>(ch));
    for (SWindow* w = root_->GetRelative(GSW_FIRSTCHILD); w; w = w->GetRelative(GSW_NEXTSIBLING)) {
        if (!w->IsClassName(L"menuItem")) continue;
        SMenuExItem* item = static_cast<SMenuExItem*>(w);
        // Case is ignored, and the first match ends the search even if that item is disabled.
        if (item->GetHotKey() && std::towlower(static_cast<wint_t>(item->GetHotKey())) == key) {
            if (!item->IsDisabled(TRUE)) item->FireCommand();
            break;
        }
    }
    return TRUE;
}

BOOL SMenuEx::HandleEvent(EventArgs* args) {
    if (!args) return FALSE;
    SMenuExRunData* run = SMenuExRunData::Current();
    IObject* sender = args->sender_;
    if (!sender || !sender->IsClassName(L"menuItem")) {
        // A control inside an item: its events belong to the menu's owner.
        if (run && run->owner_ && ::IsWindow(run->owner_)) {
            return static_cast<BOOL>(::SendMessageW(run->owner_, UM_HOSTEVENT, 0, reinterpret_cast<LPARAM>(args)));
        }
        return FALSE;
    }
    SMenuExItem* item = static_cast<SMenuExItem*>(static_cast<SWindow*>(sender));
    switch (args->GetID()) {
    case EventSwndMouseHover::EventID:
        // The item whose sub-menu is open keeps it.
        if (item == selected_ && item->GetSubMenu() && ::IsWindowVisible(item->GetSubMenu()->GetHwnd())) return FALSE;
        // Opening waits for the timer, so crossing an item does not flash its sub-menu; another
        // open one closes at once.
        if (item->GetSubMenu()) {
            SetTimer(kTimerSubMenu, kSubMenuDelayMs);
            pendingItem_ = item;
        }
        HideSubMenu();
        return FALSE;
    case EventSwndMouseLeave::EventID:
        if (item->GetSubMenu()) {
            KillTimer(kTimerSubMenu);
            pendingItem_ = nullptr;
        }
        return FALSE;
    case EventCmd::EventID:
        if (item->GetSubMenu()) {
            ShowSubMenu(item, FALSE);
            return TRUE;
        }
        // 0 is the result of a dismissed menu, so an item without an ID cannot be chosen and the
        // menu stays open.
        if (item->GetID() == 0 || !run) return FALSE;
        run->End(item->GetID());
        return TRUE;
    default:
        return FALSE;
    }
}

const wchar_t* SMenuEx::GetTranslatorContext() {
    if (parentItem_ && parentItem_->GetMenu()) return parentItem_->GetMenu()->GetTranslatorContext();
    return SHostWnd::GetTranslatorContext();
}

// During a run the open menus share the scale given to the call that began it.
int SMenuEx::GetScale() const {
    SMenuExRunData* run = SMenuExRunData::Current();
    return run ? run->scale_ : 100;
}

}  // namespace LOOM
