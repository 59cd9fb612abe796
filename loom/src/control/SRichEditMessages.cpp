// The field's messages: creation and destruction, size, painting, focus, keyboard, mouse,
// the context menu, timers, and everything else, which goes to the text object.
#include <windowsx.h>

#include "DrawingUtils.h"
#include "STimer2.h"
#include "control/SNativeMenu.h"
#include "control/SRicheditDropTarget.h"
#include "control/SRichEdit.h"
#include "control/STextHost.h"

namespace LOOM {

namespace {

// The high bit of GetKeyState is the down state as of the message being handled, not of this very
// instant.
bool KeyHeld(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

constexpr char kRepaintTimer = 6;

}  // namespace

// Presets msgHandled_ to TRUE and result to 0, so a case sets them only where it differs. Cases
// that return end the message here; those that break go on to SPanel.
BOOL SRichEdit::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_CREATE: result = OnCreate(); return TRUE;
    case WM_DESTROY: OnDestroy(); return TRUE;
    case WM_NCCALCSIZE: OnNcCalcSize(); return TRUE;
    case WM_PAINT: OnPaint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_SETFOCUS: OnSetFocus(); return TRUE;
    case WM_KILLFOCUS: OnKillFocus(); return TRUE;
    // Keys and characters may be declined: FALSE from the handler goes out as both msgHandled_ and
    // the return value, which leaves the key to others.
    case WM_KEYDOWN: msgHandled_ = OnKeyDown(wParam, lParam); return msgHandled_;
    case WM_CHAR: msgHandled_ = OnChar(wParam, lParam); return msgHandled_;
    case WM_LBUTTONDOWN: OnLButtonDown(wParam, lParam); return TRUE;
    case WM_LBUTTONUP: OnLButtonUp(wParam, lParam); return TRUE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK:
        if (ITextServices* services = GetTextServices()) services->TxSendMessage(message, wParam, lParam, &result);
        return TRUE;
    case WM_MOUSEWHEEL:
        // A multiline field lets the panel deal with the wheel; a single-line one skips the panel
        // and uses the plain window's handling.
        if (editStyle_ & ES_MULTILINE) return SPanel::HandleSwndMessage(message, wParam, lParam, result);
        result = SWindow::HandleMouseWheel(message, wParam, lParam);
        return TRUE;
    case WM_RBUTTONDOWN: OnRButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return TRUE;
    case WM_SETTEXT: result = OnSetText(reinterpret_cast<const wchar_t*>(lParam)); return TRUE;
    case EM_SETREADONLY: result = SetReadOnly(static_cast<BOOL>(wParam)); return TRUE;
    case EM_SETCHARFORMAT: result = OnSetCharFormat(wParam, reinterpret_cast<const CHARFORMATW*>(lParam)); return TRUE;
    case EM_SETPARAFORMAT: result = OnSetParaFormat(reinterpret_cast<const PARAFORMAT*>(lParam)); return TRUE;
    case WM_SETFONT: OnSetFont(reinterpret_cast<IFont*>(wParam)); return TRUE;
    case EM_EXLIMITTEXT: result = OnExLimitText(lParam); return TRUE;
    case EM_GETRECT:
        if (lParam) GetClientArea(reinterpret_cast<RECT*>(lParam));
        return TRUE;
    case UM_STIMER2: OnTimer2(static_cast<UINT>(wParam)); return TRUE;
    case WM_TIMER:
        // Other timer ids leave the switch and go to the panel.
        if (static_cast<char>(wParam) != kRepaintTimer) break;
        Invalidate();
        // One repaint for each start: the timer is stopped on its first tick.
        StopTimer(kRepaintTimer);
        return TRUE;
    case WM_SHOWWINDOW: {
        // The panel goes first so that IsVisible below sees the new state; msgHandled_ is then set
        // again, whatever the panel left in it.
        SPanel::HandleSwndMessage(message, wParam, lParam, result);
        msgHandled_ = TRUE;
        HWND host = container_ ? container_->GetHostWindow() : nullptr;
        // The pointer may now be over what lies below: let the host set its cursor again.
        if (!IsVisible(TRUE) && host) PostMessageW(host, WM_SETCURSOR, reinterpret_cast<WPARAM>(host), HTCLIENT);
        return TRUE;
    }
    default: break;
    }
    return SPanel::HandleSwndMessage(message, wParam, lParam, result);
}

// Gives the text object a message and counts it as handled only on S_OK; other codes, successful
// ones such as S_FALSE included, leave it unhandled.
BOOL SRichEdit::OnUnhandledMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    ITextServices* services = GetTextServices();
    if (!services) {
        result = 0;
        return FALSE;
    }
    msgHandled_ = services->TxSendMessage(message, wParam, lParam, &result) == S_OK;
    return msgHandled_;
}

// Builds the field in a fixed order: panel, default formats, text host, language options, then the
// first content. A nonzero result, from the panel or the -1 below, reports that creation failed.
LRESULT SRichEdit::OnCreate() {
    LRESULT failed = 0;
    SPanel::HandleSwndMessage(WM_CREATE, 0, 0, failed);
    if (failed != 0) return failed;
    // Both default formats are filled before the text host is set up, so they are ready as soon as
    // the text object exists.
    InitDefaultCharFormat(nullptr);
    InitDefaultParaFormat();

    textHost_ = MakeRef<STextHost>();
    if (!textHost_->Init(this)) {
        textHost_.Reset();
        return -1;
    }
    ITextServices* services = textHost_->GetTextService();
    // The text object is activated in place but starts without focus: its UI is deactivated and it
    // gets a WM_KILLFOCUS, the same steps OnKillFocus takes.
    services->OnTxInPlaceActivate(nullptr);
    textHost_->SetUIActive(FALSE);
    services->OnTxUIDeactivate();
    services->TxSendMessage(WM_KILLFOCUS, 0, 0, nullptr);

    LRESULT options = 0;
    services->TxSendMessage(EM_GETLANGOPTIONS, 0, 0, &options);
    // Clears automatic font switching, adds the three other options and leaves the remaining bits
    // as the text object had them.
    options = (options & ~static_cast<LRESULT>(IMF_AUTOFONT)) | IMF_AUTOKEYBOARD | IMF_UIFONTS | IMF_DUALFONT;
    services->TxSendMessage(EM_SETLANGOPTIONS, 0, options, nullptr);
    // Without ENM_CHANGE in the event mask the text object sends no change notifications.
    if (HasFlag(kFlagNotifyChange)) services->TxSendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE, nullptr);

    // Rich text set as an attribute wins over the window's plain text. It can be loaded only now,
    // since LoadRtf does nothing without a text object.
    if (!rtfSource_.IsEmpty()) ApplyAttribute(L"rtf", rtfSource_, FALSE);
    else SetWindowText(SWindow::GetWindowText(FALSE));
    UpdateDropTarget();
    return 0;
}

// Takes the field apart in the reverse sense of OnCreate: focus goes first, while the text object
// still exists, then the drop target, which holds a reference to the text object, and then the
// text host.
void SRichEdit::OnDestroy() {
    if (IsFocused()) DropFocus();
    if (container_) container_->RevokeDragDrop(handle_);
    dropTarget_.Reset();
    if (textHost_) {
        if (ITextServices* services = textHost_->GetTextService()) services->OnTxInPlaceDeactivate();
        textHost_.Reset();
    }
    LRESULT result = 0;
    SPanel::HandleSwndMessage(WM_DESTROY, 0, 0, result);
}

// The scale is a percentage and the division truncates: at 150 an inset of 4 becomes 6 and one of
// 3 becomes 4.
RECT SRichEdit::ScaledInsets() const {
    const int scale = GetScale();
    return RECT{insetPixels_.left * scale / 100, insetPixels_.top * scale / 100, insetPixels_.right * scale / 100,
                insetPixels_.bottom * scale / 100};
}

// Recomputes what depends on the client size: the insets, the scroll pages in pixels, and the
// extent and insets in HIMETRIC for the text object. The pages are set even without a text object;
// the rest needs one.
void SRichEdit::OnNcCalcSize() {
    LRESULT result = 0;
    SPanel::HandleSwndMessage(WM_NCCALCSIZE, 0, 0, result);
    msgHandled_ = TRUE;
    RECT client = GetClientArea();
    const int width = client.right - client.left, height = client.bottom - client.top;
    RECT inset = ScaledInsets();
    // A height of 30 with a font of 20 leaves 5 above and below; a height of 16 gives -2.
    if (!HasFlag(kFlagRich) && HasFlag(kFlagVCenter) && !(editStyle_ & ES_MULTILINE)) {
        // One line in the middle; a field lower than its font gets negative insets.
        inset.top = inset.bottom = (height - fontHeight_) / 2;
    }
    // nPage is unsigned, so a negative width would turn into a huge page; it is held at 0.
    siHoz_.nPage = static_cast<UINT>(width - inset.left - inset.right > 0 ? width - inset.left - inset.right : 0);
    siVer_.nPage = static_cast<UINT>(height - inset.top - inset.bottom > 0 ? height - inset.top - inset.bottom : 0);
    ITextServices* services = GetTextServices();
    if (!services) return;
    HWND host = container_ ? container_->GetHostWindow() : nullptr;
    HDC dc = ::GetDC(host);
    int dpiX = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96, dpiY = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ::ReleaseDC(host, dc);
    if (dpiX <= 0) dpiX = 96;
    if (dpiY <= 0) dpiY = 96;
    // HIMETRIC has 2540 units to the inch: 96 pixels at 96 dpi become 2540.
    extentHimetric_ = SIZEL{MulDiv(width, 2540, dpiX), MulDiv(height, 2540, dpiY)};
    insetHimetric_ = RECT{MulDiv(inset.left, 2540, dpiX), MulDiv(inset.top, 2540, dpiY), MulDiv(inset.right, 2540, dpiX),
                          MulDiv(inset.bottom, 2540, dpiY)};
    // Read once, so that the two blocks around the change run as a pair.
    const BOOL focused = IsFocused();
    // The text object gives up focus and caret before its rectangle changes and takes them back
    // afterwards.
    if (focused) {
        textHost_->SetUIActive(FALSE);
        services->OnTxUIDeactivate();
        services->TxSendMessage(WM_KILLFOCUS, 0, 0, nullptr);
        DisplayCaret(FALSE);
    }
    // Makes the text object ask for the client rectangle and extent again, so the new values must
    // be stored before this call.
    services->OnTxPropertyBitsChange(TXTBIT_CLIENTRECTCHANGE | TXTBIT_EXTENTCHANGE,
                                     TXTBIT_CLIENTRECTCHANGE | TXTBIT_EXTENTCHANGE);
    if (focused) {
        textHost_->SetUIActive(TRUE);
        services->OnTxUIActivate();
        services->TxSendMessage(WM_SETFOCUS, 0, 0, nullptr);
    }
}

// Has the text object draw through a GDI DC borrowed from the render target. What is set up on the
// way in is undone in reverse order: alpha, graphics mode, DC, clip.
void SRichEdit::OnPaint(IRenderTarget* target) {
    ITextServices* services = GetTextServices();
    if (!target || !services) return;
    RECT client = GetClientArea();
    target->PushClipRect(&client, RGN_AND);
    HDC dc = target->GetDC(0);
    const int oldMode = SetGraphicsMode(dc, GM_COMPATIBLE);
    DCALPHAINFO alpha;
    // GDI drawing does not keep up the alpha channel of a 32-bit surface, so the area's alpha is
    // saved before TxDraw and restored after it.
    SaveDcAlpha(dc, &client, alpha);
    RECTL bounds{client.left, client.top, client.right, client.bottom};
    services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, &client, nullptr, 0,
                     TXTVIEW_ACTIVE);
    RestoreDcAlpha(alpha);
    SetGraphicsMode(dc, oldMode);
    target->ReleaseDC(dc);
    target->PopClip();
}

// Activates the text object only when the field is visible and enabled; the input method is dealt
// with in either case.
void SRichEdit::OnSetFocus() {
    LRESULT result = 0;
    SPanel::HandleSwndMessage(WM_SETFOCUS, 0, 0, result);
    msgHandled_ = TRUE;
    ITextServices* services = GetTextServices();
    if (!services) return;
    if (IsVisible(TRUE) && !IsDisabled(TRUE)) {
        textHost_->SetUIActive(TRUE);
        services->OnTxUIActivate();
        services->TxSendMessage(WM_SETFOCUS, 0, 0, nullptr);
        if (HasFlag(kFlagAutoSel)) services->TxSendMessage(EM_SETSEL, 0, 65535, nullptr);
    }
    // No input method composes into a password or a number.
    if ((editStyle_ & (ES_PASSWORD | ES_NUMBER_FIELD)) && !savedImc_ && container_) {
        // Returns the context that was in place, which OnKillFocus puts back. The test of
        // savedImc_ above keeps a second focus message from overwriting it with null.
        savedImc_ = ImmAssociateContext(container_->GetHostWindow(), nullptr);
    }
}

// Mirrors OnSetFocus. The input context belongs to the host window, which other controls share, so
// it has to be given back when focus leaves.
void SRichEdit::OnKillFocus() {
    LRESULT result = 0;
    SPanel::HandleSwndMessage(WM_KILLFOCUS, 0, 0, result);
    msgHandled_ = TRUE;
    ITextServices* services = GetTextServices();
    if (!services) return;
    textHost_->SetUIActive(FALSE);
    services->OnTxUIDeactivate();
    services->TxSendMessage(WM_KILLFOCUS, 0, 0, nullptr);
    DisplayCaret(FALSE);
    if ((editStyle_ & (ES_PASSWORD | ES_NUMBER_FIELD)) && savedImc_ && container_) {
        ImmAssociateContext(container_->GetHostWindow(), savedImc_);
        // Cleared so that the next OnSetFocus detaches the input method again.
        savedImc_ = nullptr;
    }
}

// Offers the key to event handlers first. FALSE means that the field did not use it: a handler
// cancelled it, it is a Return left to the host, or the text object declined it.
BOOL SRichEdit::OnKeyDown(WPARAM key, LPARAM flags) {
    EventKeyDown args(this);
    args.nChar_ = static_cast<UINT>(key);
    // The low word of the flags is the repeat count; the handlers get the high word, with the scan
    // code and the key state bits.
    args.nFlags_ = HIWORD(static_cast<DWORD>(flags));
    FireEvent(&args);
    if (args.bCancel_) return FALSE;
    // Return belongs to the host (its default button) unless the field takes it.
    if (key == VK_RETURN && !(editStyle_ & ES_WANTRETURN) && !KeyHeld(VK_CONTROL)) return FALSE;
    ITextServices* services = GetTextServices();
    if (!services) return FALSE;
    return services->TxSendMessage(WM_KEYDOWN, key, flags, nullptr) == S_OK;
}

// Filters characters before the text object sees them. Tab and Return are tested ahead of the
// number filter, so a number field still declines them with FALSE instead of swallowing them.
BOOL SRichEdit::OnChar(WPARAM ch, LPARAM flags) {
    if (ch == '\t' && !HasFlag(kFlagWantTab) && !KeyHeld(VK_CONTROL)) return FALSE;
    if ((ch == '\n' || ch == '\r') && !KeyHeld(VK_CONTROL) && !(editStyle_ & ES_WANTRETURN)) return FALSE;
    // TRUE marks a refused character as used up: a letter typed into a number field is dropped and
    // not offered elsewhere.
    if ((editStyle_ & ES_NUMBER_FIELD) && !(ch >= '0' && ch <= '9') && ch != '-' && ch != '.' && ch != ',') {
        return TRUE;  // kept out of the text
    }
    ITextServices* services = GetTextServices();
    if (!services) return FALSE;
    return services->TxSendMessage(WM_CHAR, ch, flags, nullptr) == S_OK;
}

// Capture is taken on each press, also when the click only focuses the field, so that the matching
// release arrives here even outside it.
void SRichEdit::OnLButtonDown(WPARAM flags, LPARAM point) {
    SetCapture();
    if (!IsFocused()) {
        SetFocus();
        // Focusing selected the whole text: the click places no caret.
        if (HasFlag(kFlagAutoSel)) return;
    }
    if (ITextServices* services = GetTextServices()) services->TxSendMessage(WM_LBUTTONDOWN, flags, point, nullptr);
}

// The text object sees the release while the capture is still held.
void SRichEdit::OnLButtonUp(WPARAM flags, LPARAM point) {
    if (ITextServices* services = GetTextServices()) services->TxSendMessage(WM_LBUTTONUP, flags, point, nullptr);
    ReleaseCapture();
}

// A handler that answers the context menu event replaces the built-in menu.
void SRichEdit::OnRButtonDown(POINT point) {
    if (FireContextMenu(point.x, point.y)) return;
    ShowContextMenu(point);
}

// Shows the edit menu at a point in container coordinates and carries out the chosen command,
// unless a handler of EventREMenu deals with it. The field takes the focus even when no menu can
// be loaded.
void SRichEdit::ShowContextMenu(POINT point) {
    SetFocus();
    pugi::xml_document menuXml;
    if (!GetEditMenuTemplate(menuXml)) return;
    SNativeMenu menu;
    if (!menu.LoadMenu(menuXml.first_child())) return;
    HWND host = container_ ? container_->GetHostWindow() : nullptr;
    const RECT origin = container_ ? container_->GetContainerRect() : RECT{};
    // The container may sit anywhere in the host window: a point of (10, 20) in a container at
    // (100, 50) is (110, 70) in the host's client area, which is then turned into screen
    // coordinates.
    POINT screen{point.x + origin.left, point.y + origin.top};
    ClientToScreen(host, &screen);

    DWORD start = 0, end = 0;
    SendSwndMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Equal ends mean a bare caret with nothing selected.
    const bool selection = start < end;
    const bool readOnly = (editStyle_ & ES_READONLY) != 0;
    const bool canPaste = SendSwndMessage(EM_CANPASTE) != 0;
    const bool empty = GetWindowTextLength() == 0;
    // Copy needs only a selection and stays usable in a read-only field; cut, paste and delete
    // need a writable one as well.
    const struct {
        UINT id;
        bool grey;
    } states[] = {{kEditMenuCut, !selection || readOnly},
                  {kEditMenuCopy, !selection},
                  {kEditMenuPaste, !canPaste || readOnly},
                  {kEditMenuDelete, !selection || readOnly},
                  {kEditMenuSelectAll, empty}};
    for (const auto& state : states) {
        EnableMenuItem(menu.GetMenu(), state.id, MF_BYCOMMAND | (state.grey ? MF_GRAYED : MF_ENABLED));
    }
    // TPM_RETURNCMD returns the chosen id instead of posting a command. It is 0 when the menu is
    // dismissed; the event still fires then, and the switch below does nothing.
    const UINT command = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD, screen.x, screen.y, host));

    EventREMenu args(this);
    args.uCmd_ = command;
    const BOOL answered = FireEvent(&args);
    if (answered || args.handled_ != 0) return;
    switch (command) {
    case kEditMenuCut: SendSwndMessage(WM_CUT); break;
    case kEditMenuCopy: SendSwndMessage(WM_COPY); break;
    case kEditMenuPaste: SendSwndMessage(WM_PASTE); break;
    // TRUE lets the user undo the deletion.
    case kEditMenuDelete: SendSwndMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"")); break;
    case kEditMenuSelectAll: SendSwndMessage(EM_SETSEL, 0, -1); break;
    default: break;
    }
}

// Hands the tick to the text object as a WM_TIMER with the same id. These ids come with UM_STIMER2
// and so do not meet kRepaintTimer, which arrives as a real WM_TIMER.
void SRichEdit::OnTimer2(UINT id) {
    if (ITextServices* services = GetTextServices()) services->TxSendMessage(WM_TIMER, id, 0, nullptr);
}

}  // namespace LOOM
