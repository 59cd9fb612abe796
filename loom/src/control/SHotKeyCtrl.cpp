/*
 * Records a key combination as the user presses it and shows it as text with a caret behind it.
 * Key messages go to OnKeyDown and OnKeyUp, which keep key_, modifier_ and the entering_ flag,
 * then place the caret and repaint. An entry runs from the first press until the main key is
 * released, or until no key is left. WM_CREATE stores the font that later text measurements use.
 */
#include "control/SHotKeyCtrl.h"

#include <windowsx.h>

#include <cwchar>

#include "control/ControlValues.h"

namespace LOOM {

namespace {
// GetKeyState gives the state as of the message being handled, so a modifier's own key-up already
// reads as not held.
bool Held(int vk) { return (::GetKeyState(vk) & 0x8000) != 0; }
bool IsModifierKey(UINT vk) { return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU; }
}  // namespace

SHotKeyCtrl::SHotKeyCtrl() {
    SetAttrBit(kAttrFocusable, TRUE);
    eventSet_.RegisterEvent(EventSetHotKey::EventID, L"on_hot_key_set_event");
}

BOOL SHotKeyCtrl::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"hotkey") == 0) || SWindow::IsClassName(name);
}

HRESULT SHotKeyCtrl::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    struct WordAttr {
        const wchar_t* name;
        WORD* slot;
    } words[] = {{L"combKey", &modifier_}, {L"hotKey", &key_}, {L"invalidComb", &invalidComb_},
                 {L"defCombKey", &defaultModifiers_}};
    for (const WordAttr& attr : words) {
        if (AttributeNameIs(name, attr.name)) {
            *attr.slot = static_cast<WORD>(ReadControlInt(value));
            return S_FALSE;
        }
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

void SHotKeyCtrl::KeepPaintFont() {
    // A 1x1 target is enough, as nothing is drawn: it exists so that PreparePaintChain can select
    // the font and font_ can pick it up.
    IRenderTarget* target = nullptr;
    IRenderFactory* factory = RenderFactory();
    if (!factory || !factory->CreateRenderTarget(&target, 1, 1) || !target) return;
    PreparePaintChain(target);
    font_ = target->GetCurrentObject(OT_FONT);
    target->Release();
}

SIZE SHotKeyCtrl::MeasureInFont(const wchar_t* text) const {
    SIZE size{0, 0};
    IRenderTarget* target = nullptr;
    IRenderFactory* factory = RenderFactory();
    if (!factory || !factory->CreateRenderTarget(&target, 1, 1) || !target) return size;
    if (font_) target->SelectObject(font_);
    target->MeasureText(text, -1, &size);
    target->Release();
    return size;
}

void SHotKeyCtrl::PlaceCaret() {
    // The caret is the container's; another field may own it.
    if (!IsFocused()) return;
    const RECT area = GetTextArea();
    TStringT<wchar_t> text = GetKeyText();
    // An empty field measures "A" for its height only and keeps the caret at the left edge. With
    // an area 20 high and text 14 high, the caret starts 3 below the top.
    const SIZE size = MeasureInFont(text.IsEmpty() ? L"A" : static_cast<const wchar_t*>(text));
    const int width = text.IsEmpty() ? 0 : size.cx;
    MoveCaret(area.left + width, area.top + (area.bottom - area.top - size.cy) / 2);
}

void SHotKeyCtrl::UpdateModifiers() {
    const bool alt = Held(VK_MENU), ctrl = Held(VK_CONTROL), shift = Held(VK_SHIFT);
    // The table order counts Alt as 1, Ctrl as 2 and Shift as 4, so Ctrl with Alt is index 3,
    // HKCOMB_CA. A combination barred by invalidComb_ is replaced as a whole by defaultModifiers_.
    static const WORD kBitOf[8] = {HKCOMB_NONE, HKCOMB_A, HKCOMB_C, HKCOMB_CA,
                                   HKCOMB_S,    HKCOMB_SA, HKCOMB_SC, HKCOMB_SCA};
    const WORD modifiers = static_cast<WORD>((alt ? kAlt : 0) | (ctrl ? kCtrl : 0) | (shift ? kShift : 0));
    modifier_ = (invalidComb_ & kBitOf[modifiers]) ? defaultModifiers_ : modifiers;
    EventSetHotKey args(this);
    args.vKey_ = key_;
    args.modifiers_ = modifier_;
    FireEvent(&args);
}

void SHotKeyCtrl::OnKeyDown(UINT vk) {
    // The first press of a new entry drops the old combination; repeats and further keys only
    // change the current one.
    if (!entering_) {
        entering_ = TRUE;
        key_ = 0;
        modifier_ = defaultModifiers_;
    }
    if (!VirtualKeyName(vk).IsEmpty()) key_ = static_cast<WORD>(vk);
    UpdateModifiers();
    PlaceCaret();
    Invalidate();
}

void SHotKeyCtrl::OnKeyUp(UINT vk) {
    if (!entering_) return;
    // Releasing the main key ends the entry without an update, so for Ctrl+K the later release of
    // Ctrl no longer changes the result. If Ctrl goes up first, modifier_ is worked out again
    // without it.
    if (key_ != 0 && vk == key_) {
        entering_ = FALSE;
        return;
    }
    const bool anyHeld = Held(VK_SHIFT) || Held(VK_MENU) || Held(VK_CONTROL);
    if (key_ != 0 || anyHeld) {
        if (!IsModifierKey(vk)) return;
    } else {
        entering_ = FALSE;
    }
    UpdateModifiers();
    PlaceCaret();
    Invalidate();
}

void SHotKeyCtrl::Paint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    RECT area = GetTextArea();
    TStringT<wchar_t> text = GetKeyText();
    target->DrawText(text, -1, &area, DT_SINGLELINE | DT_VCENTER);
    FinishPaint(target, state);
}

BOOL SHotKeyCtrl::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    msgHandled_ = TRUE;
    result = 0;
    const UINT vk = static_cast<UINT>(wParam);
    switch (message) {
    case WM_CREATE:
        result = HandleCreate();
        if (result == 0) KeepPaintFont();
        return TRUE;
    case WM_SETFOCUS:
        MakeCaret(nullptr, 1, MeasureInFont(L"A").cy);
        PlaceCaret();
        DisplayCaret(TRUE);
        HandleSetFocus();
        return TRUE;
    case WM_KILLFOCUS:
        DisplayCaret(FALSE);
        HandleKillFocus();
        return TRUE;
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_LBUTTONDOWN:
        HandleLButtonDown(static_cast<UINT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        SetFocus();
        return TRUE;
    case WM_KEYDOWN: OnKeyDown(vk); return TRUE;
    case WM_KEYUP: OnKeyUp(vk); return TRUE;
    case WM_SYSKEYDOWN:
        // F10 arrives as a system key even without Alt; that case is left to the base class.
        if (!Held(VK_MENU)) break;
        OnKeyDown(vk);
        return TRUE;
    case WM_SYSKEYUP:
        // On its own release Alt no longer reads as held, so it is let through by its key code.
        if (vk != VK_MENU && !Held(VK_MENU)) break;
        OnKeyUp(vk);
        return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
