/*
 * Implements the common part of combo boxes: the button, an optional edit part, and a drop-down
 * window that borrows the list. The list belongs to the combo, sits hidden while closed, and moves
 * into the drop-down through ShowListIn and back through TakeListBack. DropDown creates the window
 * and CloseUp ends it; OnCreateDropDown and OnDestroyDropDown keep btnState_ and dropDownWnd_ in
 * step with its life. Selection and edit text follow each other, and muting the edit part's events
 * keeps one change from setting off the other. The drop-down must be closed before the list is
 * released.
 */
#include "control/SComboBase.h"

#include <windowsx.h>

#include <memory>

#include "SApplication.h"
#include "SLog.h"
#include "SNamedValueResolve.h"
#include "SSkinPoolMgr.h"
#include "control/ControlValues.h"
#include "control/RichEditEvents.h"
#include "control/SComboEdit.h"

namespace LOOM {

namespace {

SIZE ButtonPartSize(ISkinObj* skin, int height) {
    SIZE size = SkinPartSize(skin, SIZE{height, height});
    // A part without a height would break the proportion in ButtonAreaWidth, so a square takes its
    // place.
    if (size.cy <= 0) size = SIZE{height, height};
    return size;
}

// Width of the button area: the client height wide at the skin's proportions.
int ButtonAreaWidth(ISkinObj* skin, int height) {
    const SIZE part = ButtonPartSize(skin, height);
    // A part of 20 by 15 in a client area 30 high gives a width of 30 * 20 / 15 = 40. With a
    // height of 0 the division is skipped.
    return part.cy > 0 ? height * part.cx / part.cy : height;
}

}  // namespace

SComboBase::SComboBase() {
    SetAttrBit(kAttrFocusable, TRUE);
    dropHeight_ = SLayoutSize(200.0f, SLayoutSize::dp);
    btnSkin_ = SystemSkin(L"_skin.sys.dropbtn");
    style_.ApplyAttribute(L"align", L"left", TRUE);
    style_.ApplyAttribute(L"valign", L"middle", TRUE);
    GetEventSet()->RegisterEvent(EventCBSelChange::EventID, EventCBSelChange::StaticClassTag());
    GetEventSet()->RegisterEvent(16000, L"on_richedit_notify");
    GetEventSet()->RegisterEvent(EventCBDropdown::EventID, EventCBDropdown::StaticClassTag());
}

SComboBase::~SComboBase() {
    // The drop-down keeps a pointer to its owner: it must not outlive it.
    CloseUp();
    ReleaseList();
}

BOOL SComboBase::IsClassName(const wchar_t* name) const {
    return name && (std::wcscmp(name, L"combobase") == 0 || std::wcscmp(name, L"window") == 0);
}

// These integers are stored directly, so setting curSel here does not go through SetCurSel.
HRESULT SComboBase::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    struct IntAttr {
        const wchar_t* name;
        int* member;
    } const ints[] = {{L"dropDown", &dropDown_},
                      {L"curSel", &curSel_},
                      {L"animateTime", &animateTime_},
                      {L"autoFitDropBtn", &autoFitDropBtn_}};
    for (const IntAttr& a : ints) {
        if (!AttributeNameIs(name, a.name)) continue;
        *a.member = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"dropHeight")) {
        dropHeight_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"btnSkin")) {
        SSkinPoolMgr* pools = SSkinPoolMgr::GetSingletonPtr();
        ISkinObj* skin = pools ? pools->GetSkin(value, GetScale()) : nullptr;
        // An unknown skin name is logged and refused, and the button keeps the skin it had.
        if (!skin) {
            LOOM_LOG(kLogWarning, "LOOM::SComboBase::ApplyAttribute", "SComboBase - no skin \"%S\" for btnSkin",
                     static_cast<const wchar_t*>(value));
            return E_FAIL;
        }
        btnSkin_ = skin;
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

TStringT<wchar_t> SComboBase::GetWindowText(BOOL raw) const {
    // An editable combo reports what its edit part holds, which need not match an item. Otherwise
    // the text is the selected item's, or empty without a selection.
    if (!IsDropDownList() && editPart_) return editPart_->GetWindowText(raw);
    const int sel = GetCurSel();
    return sel < 0 ? TStringT<wchar_t>() : GetItemText(sel, raw);
}

void SComboBase::SetWindowText(const wchar_t* text) {
    SWindow::SetWindowText(text);
    // Free text names no item, so the selection goes first. The edit part is filled last because
    // ShowSelectionInEdit empties it when nothing is selected.
    SetCurSel(-1);
    if (editPart_) editPart_->SetWindowText(text);
}

void SComboBase::ApplyColorize(COLORREF colour) {
    SWindow::ApplyColorize(colour);
    if (btnSkin_) btnSkin_->Colorize(colour);
    if (dropDownWnd_) dropDownWnd_->SendSwndMessage(UM_SETCOLORIZE, colour);
}

BOOL SComboBase::CreateChildrenFromXml(pugi::xml_node element) {
    // The style is copied because it is needed again at each opening, when the element passed in
    // may be gone.
    if (pugi::xml_node style = XmlChild(element, L"dropdownStyle")) dropDownStyle_.append_copy(style);
    if (!IsDropDownList()) CreateEditPart(XmlChild(element, L"editStyle"));
    return CreateListBox(element);
}

BOOL SComboBase::FireEvent(EventArgs* args) {
    // The event ID is tested before the cast, which is valid only for this event type.
    if (args->GetID() == EventRENotify::EventID && editPart_ &&
        static_cast<EventRENotify*>(args)->iNotify_ == EN_CHANGE && !editPart_->GetEventSet()->IsMuted()) {
        // Typing makes the text the user's own: it no longer names an item.
        editPart_->GetEventSet()->SetMuted(true);
        // With the edit part muted, ShowSelectionInEdit returns at once, so clearing the selection
        // does not wipe out what the user just typed.
        SetCurSel(-1);
        editPart_->GetEventSet()->SetMuted(false);
    }
    return SWindow::FireEvent(args);
}

// In an editable combo the edit part takes the focus, so the combo itself is no focus stop.
BOOL SComboBase::IsFocusable() const { return IsDropDownList() && (GetAttrBits() & kAttrFocusable) != 0; }

void SComboBase::ArrangeChildren() {
    if (!editPart_) {
        SWindow::ArrangeChildren();
        return;
    }
    const RECT client = GetClientArea();
    const RECT padding = style_.GetPadding();
    RECT rc{client.left + padding.left, client.top + padding.top, client.right - padding.right,
            client.bottom - padding.bottom};
    // The edit part ends where the button area begins, using the same width as GetDropButtonRect
    // so that the two do not overlap.
    rc.right -= ButtonAreaWidth(btnSkin_, client.bottom - client.top);
    editPart_->Move(&rc);
}

RECT SComboBase::GetTextArea() const {
    const RECT client = GetClientArea();
    const RECT padding = style_.GetPadding();
    RECT rc{client.left + padding.left, client.top + padding.top, client.right - padding.right,
            client.bottom - padding.bottom};
    rc.right -= ButtonAreaWidth(btnSkin_, client.bottom - client.top);
    // In a combo narrower than its button the text area becomes empty instead of inverted.
    if (rc.right < rc.left) rc.right = rc.left;
    return rc;
}

RECT SComboBase::GetDropButtonRect() const {
    const RECT client = GetClientArea();
    const int height = client.bottom - client.top;
    const int areaWidth = ButtonAreaWidth(btnSkin_, height);
    RECT area{client.right - areaWidth, client.top, client.right, client.bottom};
    // With auto-fit the button fills the whole area. Otherwise the part keeps its own size and is
    // centred: 20 by 15 in an area of 40 by 30 is shifted by 10 and 7.
    if (autoFitDropBtn_) return area;
    const SIZE part = ButtonPartSize(btnSkin_, height);
    RECT rc;
    rc.left = area.left + (areaWidth - part.cx) / 2;
    rc.top = area.top + (height - part.cy) / 2;
    rc.right = rc.left + part.cx;
    rc.bottom = rc.top + part.cy;
    return rc;
}

int SComboBase::RetranslateTexts() {
    const int result = SWindow::RetranslateTexts();
    if (dropDownWnd_) dropDownWnd_->SendSwndMessage(UM_SETLANGUAGE);
    return result;
}

void SComboBase::ApplyScale(int scale) {
    SWindow::ApplyScale(scale);
    if (dropDownWnd_) dropDownWnd_->SendSwndMessage(UM_SETSCALE, scale);
    RescaleSkin(btnSkin_, scale);
}

int SComboBase::FindItemByText(const wchar_t* text, int start) const {
    if (!text) return -1;
    // A negative start searches from the first item. The search does not wrap round, and it
    // compares the raw item texts.
    for (int i = start < 0 ? 0 : start; i < GetCount(); ++i) {
        if (GetItemText(i, TRUE) == text) return i;
    }
    return -1;
}

BOOL SComboBase::OnSelChanged() {
    EventCBSelChange args(this);
    args.curSel_ = GetCurSel();
    return FireEvent(&args);
}

// The drop-down.

void SComboBase::DropDown() {
    // Without a list (a "wndclass" that names no list) there is nothing to open.
    if (btnState_ == kBtnPushed || !list_) return;
    // Subscribers and the window's messages run during this method and could drop the last
    // reference to the combo; this one keeps it alive to the end.
    SRefPtr<SWindow> hold(this);
    std::unique_ptr<SDropDownWnd_ComboBox> made;
    if (!dropDownWnd_) {
        // Until Create succeeds, made owns the new window, so the failure path below frees it
        // without further code.
        made = std::make_unique<SDropDownWnd_ComboBox>(this);
        made->SendSwndMessage(UM_SETSCALE, GetScale());
        dropDownWnd_ = made.get();
    }
    // The event comes before the height is asked for, so a subscriber can still change the list
    // that is about to be shown.
    EventCBDropdown args(this);
    args.dropDown_ = dropDownWnd_;
    FireEvent(&args);

    RECT rc{};
    const BOOL below = ComputeDropDownRect(GetListBoxHeight(), &rc);
    SDropDownWnd* dropDown = dropDownWnd_;
    if (!dropDown->Create(rc, nullptr, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) {
        // Without its native window the drop-down never lived (made frees it): the combo
        // stays closed.
        if (dropDownWnd_ == dropDown) dropDownWnd_ = nullptr;
        SetButtonState(kBtnNormal);
        return;
    }
    made.release();  // a live drop-down frees itself after its last message
    HWND hwnd = dropDown->GetHwnd();
    // A time below 1 means no animation. That case and a failed animation both show the window
    // directly, without activating it. The slide runs away from the combo: downwards below it,
    // upwards above it.
    if (animateTime_ < 1 ||
        !dropDown->AnimateHostWindow(static_cast<DWORD>(animateTime_), AW_SLIDE | (below ? AW_VER_POSITIVE : AW_VER_NEGATIVE))) {
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    // A subscriber or the animation's pauses may already have ended it.
    if (dropDownWnd_ == dropDown && ::IsWindow(hwnd)) ::SetCapture(hwnd);
}

void SComboBase::CloseUp() {
    if (dropDownWnd_) dropDownWnd_->EndDropDown(SDropDownWnd::kExitCancelled);
}

// Works out the drop-down's screen rectangle, as wide as the combo, and returns whether it opens
// below.
BOOL SComboBase::ComputeDropDownRect(int height, RECT* out) const {
    RECT rc = GetWindowRect();
    HWND host = nullptr;
    if (container_) {
        container_->ToHostCoordinates(&rc);
        host = container_->GetHostWindow();
    }
    // The two corners of the rectangle are mapped as two points, from the host window to the
    // screen.
    if (host) ::MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    // The primary screen is the limit unless the monitor of the host window can be found.
    RECT limit{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (HMONITOR monitor = host ? ::MonitorFromWindow(host, MONITOR_DEFAULTTONEAREST) : nullptr) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (::GetMonitorInfoW(monitor, &info)) limit = info.rcMonitor;
    }
    // For a combo from 970 to 1000 on a screen 1080 high, a list of 200 would end at 1200, so it
    // opens above, from 770 to 970.
    const BOOL below = rc.bottom + height <= limit.bottom;
    if (below) {
        *out = RECT{rc.left, rc.bottom, rc.right, rc.bottom + height};
    } else {
        *out = RECT{rc.left, rc.top - height, rc.right, rc.top};
    }
    return below;
}

void SComboBase::OnCreateDropDown(SDropDownWnd* dropDown) {
    pugi::xml_node style = XmlChild(dropDownStyle_, L"dropdownStyle");
    TStringT<wchar_t> context = XmlValue(XmlAttribute(style, L"trCtx"));
    // A drop-down style without its own translation context uses the combo's.
    if (context.IsEmpty()) context = GetTranslationContext();
    dropDown->LoadRootStyle(style, context);
    // The pushed state also marks the drop-down as open: DropDown returns early on it, and mouse
    // moves leave the button alone.
    SetButtonState(kBtnPushed);
}

void SComboBase::OnDestroyDropDown(SDropDownWnd* dropDown) {
    if (editPart_) editPart_->SetFocus();
    btnState_ = kBtnNormal;
    // Only the window that is ending is forgotten; a different one stored here stays.
    if (dropDownWnd_ == dropDown) dropDownWnd_ = nullptr;
    RECT button = GetDropButtonRect();
    InvalidateArea(&button);
    ModifyState(0, WndState_Hover, TRUE);
    // The pointer may rest over another window now: let the host recompute hover states.
    if (HWND host = container_ ? container_->GetHostWindow() : nullptr) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ::ScreenToClient(host, &cursor);
        ::PostMessageW(host, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(cursor.x), static_cast<WORD>(cursor.y)));
    }
    // Reported last, when the combo is already closed and its state settled, so a subscriber finds
    // it ready for use.
    if (dropDown->GetExitCode() == SDropDownWnd::kExitChosen) OnSelChanged();
}

// Handles events from the list while the drop-down is open. TRUE means the event is used up; FALSE
// leaves it to the caller.
BOOL SComboBase::HandleListEvent(EventArgs* args, int selChangedId) {
    if (!dropDownWnd_ || args->idFrom_ != kListId) return FALSE;
    if (args->GetID() == selChangedId) {
        // The kind's own handling: the combo shows the new text (and an edit part takes it)
        // while the list is still open.
        OnSelChanged();
        return TRUE;
    }
    if (args->GetID() == EventCmd::EventID) {
        // CloseUp ends the drop-down as cancelled, so OnDestroyDropDown does not report a
        // selection. A changed selection has already been reported by the branch above.
        CloseUp();
        return TRUE;
    }
    return FALSE;
}

void SComboBase::ShowSelectionInEdit() {
    // A muted edit part means that its text is being handled already, as in FireEvent while the
    // user types, and must not be overwritten.
    if (!editPart_ || editPart_->GetEventSet()->IsMuted()) return;
    // Without the mute, the text set here would count as typing, and FireEvent would clear the
    // selection just shown.
    editPart_->GetEventSet()->SetMuted(true);
    const int sel = GetCurSel();
    editPart_->SetWindowText(sel < 0 ? L"" : static_cast<const wchar_t*>(GetItemText(sel)));
    editPart_->GetEventSet()->SetMuted(false);
}

void SComboBase::ShowListIn(SDropDownWnd* dropDown, SWindow* list) {
    if (!list) return;
    dropDown->InsertChild(list);
    // The list gets its place in the drop-down before it is made visible and takes the focus.
    dropDown->UpdateLayout();
    list->SetVisible(TRUE, TRUE);
    list->SetFocus();
}

// Undoes ShowListIn before the drop-down goes away. The list is hidden and returns to the combo's
// container, so that it does not keep pointing at the ending window.
void SComboBase::TakeListBack(SDropDownWnd* dropDown, SWindow* list) {
    if (!list) return;
    dropDown->RemoveChild(list);
    list->SetVisible(FALSE, FALSE);
    list->SetContainer(GetContainer());
}

// Creates the hidden list from the listStyle element, whose wndclass may name another class than
// the default. The caller gets the reference, which ReleaseList gives up later.
SWindow* SComboBase::MakeList(pugi::xml_node element, const wchar_t* defaultClass, const wchar_t* requiredClass) {
    pugi::xml_node listStyle = XmlChild(element, L"listStyle");
    TStringT<wchar_t> className = XmlValue(XmlAttribute(listStyle, L"wndclass"));
    if (className.IsEmpty()) className = defaultClass;
    SApplication* app = SApplication::GetSingletonPtr();
    SWindow* list = app ? app->CreateWindowByTag(className) : nullptr;
    // A class of the wrong kind is released and refused, since derived code relies on the required
    // one. Without a list DropDown does nothing.
    if (!list || !list->IsClassName(requiredClass)) {
        LOOM_LOG(kLogError, "LOOM::SComboBase::CreateListBox", "SComboBase - \"%S\" is no %S: the combo has no list",
                 static_cast<const wchar_t*>(className), requiredClass);
        if (list) list->Release();
        return nullptr;
    }
    list->SetContainer(GetContainer());
    list->LoadXml(listStyle);
    // These attributes come after LoadXml, so they override the style: the list fills the
    // drop-down, and its id is what HandleListEvent goes by.
    list->ApplyAttribute(L"pos", L"0,0,-0,-0", TRUE);
    list->ApplyAttribute(L"hotTrack", L"1", TRUE);
    list->SetOwner(this);
    list->ApplyAttribute(L"id", L"-200", TRUE);
    list->SendSwndMessage(UM_SETSCALE, GetScale());
    list->SetVisible(FALSE, FALSE);
    return list;
}

int SComboBase::ListMarginsPx(SWindow* list) {
    const RECT margin = list->GetStyle().GetMarginRect();
    return margin.top + margin.bottom;
}

void SComboBase::ReleaseList() {
    if (!list_) return;
    SWindow* list = list_;
    // The member is cleared first, so a call that comes back during WM_DESTROY finds no list. It
    // also makes a second call harmless, as when the destructor follows WM_DESTROY.
    list_ = nullptr;
    list->SendSwndMessage(WM_DESTROY);
    list->Release();
}

// Painting and input.

void SComboBase::SetButtonState(int state) {
    if (btnState_ == state) return;
    btnState_ = state;
    RECT button = GetDropButtonRect();
    InvalidateArea(&button);
}

void SComboBase::Paint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    // In an editable combo the edit part shows the text, so nothing is drawn for it here.
    if (IsDropDownList() && GetCurSel() >= 0) {
        TStringT<wchar_t> text = GetWindowText(FALSE);
        RECT area = GetTextArea();
        RenderText(target, text, text.GetLength(), &area, GetTextFormat());
    }
    if (IsFocused()) PaintFocus(target);
    FinishPaint(target, state);
    // The button is painted after FinishPaint and so lies over the combo's text and focus mark.
    RECT button = GetDropButtonRect();
    const int part = btnState_ == kBtnPushed ? 2 : btnState_ == kBtnHover ? 1 : 0;
    if (btnSkin_) {
        btnSkin_->DrawPart(target, &button, part);
        return;
    }
    // Without the built-in skins: a plain chevron, so that the combo still reads as one.
    const int cx = (button.left + button.right) / 2;
    const int cy = (button.top + button.bottom) / 2;
    // The arrow scales with the button: a height of 30 gives 30 / 6 + 1 = 6 pixels to each side of
    // the centre.
    const int half = (button.bottom - button.top) / 6 + 1;
    ScopedPen pen(target, PS_SOLID, 0xFF505050, 1);
    POINT chevron[] = {{cx - half, cy - half / 2}, {cx, cy + half / 2}, {cx + half, cy - half / 2}};
    if (pen.IsValid()) target->DrawLines(chevron, 3);
}

void SComboBase::TrackButtonHover(POINT point) {
    RECT button = GetDropButtonRect();
    if (::PtInRect(&button, point)) {
        SetButtonState(kBtnHover);
    } else if (btnState_ == kBtnHover) {
        SetButtonState(kBtnNormal);
    }
}

void SComboBase::StepSelection(int delta) {
    // Steps past either end are ignored. With nothing selected (-1), a step forward selects item 0
    // and a step back does nothing.
    const int next = GetCurSel() + delta;
    if (next < 0 || next >= GetCount()) return;
    SetCurSel(next);
}

BOOL SComboBase::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_LBUTTONDOWN:
        if (IsFocusable()) SetFocus();
        DropDown();
        return TRUE;
    case WM_LBUTTONDBLCLK:
        // A quick second click on a closing drop-down opens it again, as a first one would.
        if (IsFocusable()) SetFocus();
        DropDown();
        return TRUE;
    case WM_MOUSEMOVE:
        // While the list is open the button stays pushed, so hover tracking is left out.
        if (btnState_ == kBtnPushed) return TRUE;
        SWindow::HandleSwndMessage(message, wParam, lParam, result);
        TrackButtonHover(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return TRUE;
    case WM_MOUSELEAVE:
        if (btnState_ == kBtnPushed) return TRUE;
        if (GetState() & WndState_Hover) SWindow::HandleSwndMessage(message, wParam, lParam, result);
        if (btnState_ == kBtnHover) SetButtonState(kBtnNormal);
        return TRUE;
    case WM_MOUSEWHEEL:
        // The signed wheel distance decides: turning down selects the next item, turning up the
        // previous one.
        StepSelection(static_cast<short>(HIWORD(wParam)) <= 0 ? 1 : -1);
        return TRUE;
    case WM_KEYDOWN:
        if (wParam == VK_LEFT || wParam == VK_UP) StepSelection(-1);
        else if (wParam == VK_RIGHT || wParam == VK_DOWN) StepSelection(1);
        return TRUE;
    case WM_CHAR:
        // Characters that reach the combo itself are passed on, so typing still lands in the edit
        // part.
        if (editPart_) editPart_->SendSwndMessage(message, wParam, lParam);
        return TRUE;
    case WM_SETFOCUS:
        if (editPart_) {
            // The focus goes on to the edit part. A combo without one lets the base class handle
            // it.
            editPart_->SetFocus();
            return TRUE;
        }
        break;
    case WM_KILLFOCUS:
        SWindow::HandleSwndMessage(message, wParam, lParam, result);
        CloseUp();
        return TRUE;
    case WM_DESTROY:
        // The drop-down may be holding the list, so it is closed before the list is released. The
        // base class then finishes the teardown.
        CloseUp();
        ReleaseList();
        break;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM

namespace LOOM {

// Builds the edit part of an editable combo. editPart_ is set only at the end, so the handling in
// FireEvent and ShowSelectionInEdit stays out of the way during the setup.
void SComboBase::CreateEditPart(pugi::xml_node editStyle) {
    SComboEdit* edit = NewRef<SComboEdit>(this);  // the tree takes the creator's reference
    if (!edit) return;
    // The defaults go in before the XML, so that editStyle can override them.
    if (SApplication* app = SApplication::GetSingletonPtr()) app->ApplyDefaultAttributes(edit);
    InsertChild(edit);
    // Loading may set a first text, which must not be reported as a change made by the user.
    edit->GetEventSet()->SetMuted(true);
    if (editStyle) {
        edit->LoadXml(editStyle);
    } else {
        // Without a style there is no LoadXml call, so the creation message is sent by hand.
        edit->SendSwndMessage(WM_CREATE);
    }
    edit->GetEventSet()->SetMuted(false);
    edit->ApplyAttribute(L"id", L"-100", TRUE);
    // A rich edit sends EN_CHANGE only when its event mask asks for it, and FireEvent depends on
    // that notice to clear the selection.
    edit->SendSwndMessage(EM_SETEVENTMASK, 0, ENM_CHANGE);
    editPart_ = edit;
}

}  // namespace LOOM
