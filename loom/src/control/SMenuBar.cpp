/*
 * A bar of buttons that each open their own menu, with the chosen command fired as an event from
 * the button. Opening a menu blocks inside its loop, so the buttons coordinate through two members
 * of the bar: running_ tells that a loop is active, and current_ names the button whose menu is
 * wanted. Pointing at another button during the loop changes current_, ends the open menu and
 * starts a timer, which opens the new menu once the old loop has returned. Buttons are created
 * from the menu list in the XML and placed left to right in boxes of fixed size.
 */
#include "control/SMenuBar.h"

#include <cwchar>

#include "SNamedValueResolve.h"
#include "SLog.h"

namespace LOOM {

// A button of the bar.

SMenuItem::SMenuItem(SMenuBar* bar, const wchar_t* menuName) : bar_(bar) {
    SetAttrBit(kAttrDrawFocusRect, FALSE);
    menuName_ = ResolveStringValue(menuName);
    // Insert checks this result through IsMenuLoaded and drops a button whose menu could not be
    // loaded.
    loaded_ = menu_.LoadMenu(menuName_, nullptr);
    // The bar hears what its buttons fire, so subscribers of the bar see the chosen commands.
    SetOwner(bar);
}

BOOL SMenuItem::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"menuItem") == 0) || SButton::IsClassName(name);
}

void SMenuItem::PopupMenu() {
    // Either may be destroyed by what runs inside the menu's loop.
    SRefPtr<SMenuItem> holdSelf(this);
    SRefPtr<SMenuBar> holdBar(bar_);
    // Set before the loop starts, because the other buttons read both members in their mouse
    // handling while it runs.
    bar_->running_ = TRUE;
    bar_->current_ = this;
    SetCheck(TRUE);
    HWND host = container_ ? container_->GetHostWindow() : nullptr;
    POINT at{rect_.left, rect_.bottom + 2};
    if (host) ::ClientToScreen(host, &at);
    // The press took the mouse; the menu needs it, and pointing at the other buttons must
    // still reach them while it runs.
    ReleaseCapture();
    // With TPM_RETURNCMD the call returns the chosen command, or 0 when the menu closes without a
    // choice.
    const int result = menu_.TrackPopupMenu(TPM_RETURNCMD, at.x, at.y, host, 100);
    ModifyState(0, WndState_PushDown, FALSE);
    SetCheck(FALSE);
    bar_->running_ = FALSE;
    // Read before current_ is cleared. If another button has taken over, the menu was closed to
    // switch and no command is reported.
    const BOOL stillCurrent = bar_->current_ == this;
    bar_->current_ = nullptr;
    if (!stillCurrent || result == 0) return;
    EventSelectMenu args(this);
    args.id_ = static_cast<UINT>(result);
    args.menu_ = &menu_;
    FireEvent(&args);
}

BOOL SMenuItem::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_LBUTTONDOWN:
        // The message is marked as handled before PopupMenu, since this button may be destroyed by
        // the time that returns; nothing after the call touches its members.
        msgHandled_ = TRUE;
        result = 0;
        HandleLButtonDown(static_cast<UINT>(wParam), point);
        MoveToTop();
        if (container_ && container_->GetHostWindow()) PopupMenu();
        return TRUE;
    case WM_MOUSEMOVE:
        msgHandled_ = TRUE;
        result = 0;
        if (bar_->running_ && bar_->current_ != this) {
            // current_ changes before the menu is ended, so that the returning PopupMenu of the
            // other button sees it was replaced.
            bar_->current_ = this;
            SMenuEx::EndMenu(0);
            StartTimer(kTimerSwitch, 10);
        }
        return TRUE;
    case WM_TIMER:
        msgHandled_ = TRUE;
        result = 0;
        // The replaced menu's loop has not returned yet: try again on the next tick.
        if (wParam != static_cast<WPARAM>(kTimerSwitch) || bar_->running_) return TRUE;
        StopTimer(kTimerSwitch);
        PopupMenu();
        return TRUE;
    case WM_LBUTTONUP:
        msgHandled_ = TRUE;
        result = 0;
        HandleLButtonUp(static_cast<UINT>(wParam), point);
        return TRUE;
    default:
        break;
    }
    return SButton::HandleSwndMessage(message, wParam, lParam, result);
}

// The bar.

SMenuBar::SMenuBar() { eventSet_.RegisterEvent(EventSelectMenu::EventID, L"on_select_menu"); }

SMenuBar::~SMenuBar() = default;

BOOL SMenuBar::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"menubar") == 0) || SWindow::IsClassName(name);
}

SMenuItem* SMenuBar::GetButton(int index) const {
    if (index < 0 || index >= GetButtonCount()) return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

BOOL SMenuBar::CreateChildrenFromXml(pugi::xml_node element) {
    if (!element) return TRUE;
    if (pugi::xml_node style = XmlChild(element, L"btnStyle")) {
        btnStyle_.reset();
        // A copy is kept because Insert loads each button from it, also when called after the XML
        // has been read. It has to be in place before the first menu item is inserted.
        btnStyle_.append_copy(style);
    }
    pugi::xml_node menus = XmlChild(element, L"menus");
    for (pugi::xml_node item = XmlChild(menus, L"menuItem"); item; item = XmlNextSibling(item, L"menuItem")) {
        TStringT<wchar_t> text = XmlText(item);
        text.TrimBlank();
        TStringT<wchar_t> menuName = XmlValue(XmlAttribute(item, L"menuName"));
        // Blank text is passed as null, which leaves the button with whatever caption its style
        // gives.
        if (!Insert(text.IsEmpty() ? nullptr : static_cast<const wchar_t*>(text), menuName, -1)) {
            LOOM_LOG(kLogWarning, "LOOM::SMenuBar::CreateChildrenFromXml", "no menu %S: its button is left out",
                     static_cast<const wchar_t*>(menuName));
        }
    }
    return TRUE;
}

BOOL SMenuBar::Insert(const wchar_t* text, const wchar_t* menuName, int index) {
    if (!menuName) return FALSE;
    auto* button = NewRef<SMenuItem>(this, menuName);
    if (!button) return FALSE;
    // Checked before the button joins the bar, while releasing it is still enough to get rid of
    // it.
    if (!button->IsMenuLoaded()) {
        button->Release();
        return FALSE;
    }
    InsertChild(button);
    if (!button->LoadXml(btnStyle_.first_child())) return FALSE;  // creation refused: already deleted
    if (text) button->SetWindowText(text);
    // The button is listed only after its creation succeeded. In a bar of three, index 1 puts it
    // before the second button, while -1 or 3 appends it.
    if (index < 0 || index >= GetButtonCount()) buttons_.push_back(button);
    else buttons_.insert(buttons_.begin() + index, button);
    PlaceButtons();
    return TRUE;
}

void SMenuBar::ArrangeChildren() {
    SWindow::ArrangeChildren();
    // Runs after the base layout so that the fixed boxes replace the rectangles set there.
    PlaceButtons();
}

void SMenuBar::PlaceButtons() {
    RECT client = GetClientArea();
    int x = client.left;
    for (SMenuItem* button : buttons_) {
        // Leaves 1 px before each button: with a client left of 0 and a width of W, the buttons
        // start at 1, W + 2 and 2W + 3.
        RECT box{x + 1, client.top, x + 1 + kButtonWidth, client.top + kButtonHeight};
        button->ApplyLayoutRect(&box);
        x = box.right;
    }
}

}  // namespace LOOM
