/*
 * A text field that leaves editing and drawing of text to a windowless ITextServices object and
 * keeps the settings that object asks for. Attributes first change the stored style word, flags
 * and formats; once the object exists, it is told which property changed and fetches the new
 * value. During loading there is no such notice, only storing. Scrolling runs through both the
 * panel's record and the text object, whose position has the last word. Methods that need the
 * object check for it, since it is absent before creation and after destruction.
 */
#include "control/SRichEdit.h"

#include <cwchar>
#include <vector>

#include "SApplication.h"
#include "SRicheditMenuDef.h"
#include "SSkinPoolMgr.h"
#include "SUtf16.h"
#include "control/ControlValues.h"
#include "control/SRicheditDropTarget.h"
#include "control/STextHost.h"

namespace LOOM {

namespace {

// The attributes that switch one bit of the style word, and what the text object is told.
struct StyleBitAttr {
    const wchar_t* name;
    DWORD bit;
    DWORD change;  // TXTBIT_ mask reported; 0 for none
};

// Each row is switched off by exactly "0" and on by other values. Rows with no change mask are not
// reported to the text object; ES_WANTRETURN, for one, is read when GetWantedKeys is called.
const StyleBitAttr kStyleBits[] = {
    {L"hscrollBar", WS_HSCROLL, TXTBIT_SCROLLBARCHANGE},
    {L"vscrollBar", WS_VSCROLL, TXTBIT_SCROLLBARCHANGE},
    {L"autoHscroll", ES_AUTOHSCROLL, TXTBIT_SCROLLBARCHANGE},
    {L"autoVscroll", ES_AUTOVSCROLL, TXTBIT_SCROLLBARCHANGE},
    {L"multiLines", ES_MULTILINE, TXTBIT_MULTILINE},
    {L"readOnly", ES_READONLY, TXTBIT_READONLY},
    {L"wantReturn", ES_WANTRETURN, 0},
    {L"password", ES_PASSWORD, TXTBIT_USEPASSWORD},
    {L"number", ES_NUMBER_FIELD, 0},
};

// The flags an integer attribute sets from its lowest bit.
struct FlagAttr {
    const wchar_t* name;
    DWORD flag;
};

bool IsExactly(const TStringT<wchar_t>& value, const wchar_t* text) {
    return std::wcscmp(static_cast<const wchar_t*>(value), text) == 0;
}

}  // namespace

SRichEdit::SRichEdit() {
    SetAttrBit(kAttrFocusable, TRUE);
    SetAttrBit(kAttrClipClient, TRUE);
    // Without a skin pool the field simply gets no default border skin here.
    if (SSkinPoolMgr* skins = SSkinPoolMgr::GetSingletonPtr()) ncSkin_ = skins->GetSkin(L"_skin.sys.border", 100);
    eventSet_.RegisterEvent(EventRENotify::EventID, L"on_richedit_notify");
    eventSet_.RegisterEvent(EventREMenu::EventID, L"on_richedit_menu");
    eventSet_.RegisterEvent(EventKeyDown::EventID, L"on_key_down");
}

// Normally gone with WM_DESTROY; a field that was never created may still hold them.
SRichEdit::~SRichEdit() = default;

BOOL SRichEdit::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"richedit") == 0) || SPanel::IsClassName(name);
}

// Null as long as there is no text host, which is why callers test the result or HasTextServices
// first.
ITextServices* SRichEdit::GetTextServices() const { return textHost_ ? textHost_->GetTextService() : nullptr; }

BOOL SRichEdit::HasTextServices() const { return GetTextServices() != nullptr; }

LRESULT SRichEdit::SendTextMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendSwndMessage(message, wParam, lParam);
}

HRESULT SRichEdit::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"colorText")) {
        // The base has to store the colour in style_ first, because the default text colour is
        // then read back from there.
        HRESULT hr = SPanel::ApplyAttribute(name, value, loading);
        if (!loading && SUCCEEDED(hr)) SetDefaultTextColor(style_.GetTextColor(0));
        return hr;
    }
    const HRESULT result = ApplyFieldAttribute(name, value, loading);
    // kNotMine is kept apart from failure: an unknown name goes on to the panel, while a failed
    // one is returned as it is. The names in ApplyStyleBitAttribute are tried separately, from
    // OnUnhandledAttribute.
    if (result == kNotMine) return SPanel::ApplyAttribute(name, value, loading);
    return SUCCEEDED(result) ? OnAttributeApplied(name, value, loading, result) : result;
}

HRESULT SRichEdit::ApplyFieldAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    const HRESULT redraw = loading ? S_FALSE : S_OK;
    if (AttributeNameIs(name, L"style")) {
        // Replaces the whole style word, so bits set by earlier attributes such as readOnly or
        // multiLines are lost unless this value repeats them.
        editStyle_ = static_cast<DWORD>(ReadControlInt(value));
        return redraw;
    }
    if (AttributeNameIs(name, L"maxBuf")) {
        maxLength_ = static_cast<DWORD>(ReadControlInt(value));
        if (!loading && HasTextServices()) GetTextServices()->OnTxPropertyBitsChange(TXTBIT_MAXLENGTHCHANGE, TXTBIT_MAXLENGTHCHANGE);
        return S_FALSE;
    }
    static const FlagAttr kFlags[] = {
        {L"transparent", kFlagTransparent}, {L"rich", kFlagRich},           {L"vertical", kFlagVertical},
        {L"wordWrap", kFlagWordWrap},       {L"allowBeep", kFlagAllowBeep}, {L"autoWordSel", kFlagAutoWordSel},
        {L"vcenter", kFlagVCenter},
    };
    for (const FlagAttr& attr : kFlags) {
        if (!AttributeNameIs(name, attr.name)) continue;
        // Only the lowest bit counts: 3 sets the flag and 2 clears it.
        SetFlag(attr.flag, (ReadControlInt(value) & 1) != 0);
        return redraw;
    }
    if (AttributeNameIs(name, L"inset")) {
        RECT inset = insetPixels_;
        // Starts from the present insets, so sides that are left out keep their value. With
        // 1,2,3,4 in place, "5,,7" gives 5,2,7,4: the empty second part yields no number, and the
        // text ends before the fourth.
        int parts[4] = {inset.left, inset.top, inset.right, inset.bottom};
        const wchar_t* p = value;
        for (int i = 0; i < 4 && p; ++i) {
            wchar_t* end = nullptr;
            long number = std::wcstol(p, &end, 10);
            if (end != p) parts[i] = static_cast<int>(number);
            p = std::wcschr(p, L',');
            if (p) ++p;
        }
        insetPixels_ = RECT{parts[0], parts[1], parts[2], parts[3]};
        if (!loading) SendSwndMessage(WM_NCCALCSIZE);
        return redraw;
    }
    if (AttributeNameIs(name, L"rtf")) {
        rtfSource_ = value;
        // A field that is still loading keeps the source only; a live one reads it at once.
        if (!loading) LoadRtf(rtfSource_);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"align")) {
        ApplyAlignment(value, loading);
        return redraw;
    }
    if (AttributeNameIs(name, L"notifyChange")) {
        ApplyNotifyChange(!IsExactly(value, L"0"), loading);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"wantTab")) {
        // Unlike notifyChange, this one also takes "false" as off.
        SetFlag(kFlagWantTab, !IsExactly(value, L"0") && !IsExactly(value, L"false"));
        return S_FALSE;
    }
    return kNotMine;
}

HRESULT SRichEdit::OnUnhandledAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    const HRESULT result = ApplyStyleBitAttribute(name, value, loading);
    if (result == kNotMine) return SPanel::OnUnhandledAttribute(name, value, loading);
    return OnAttributeApplied(name, value, loading, result);
}

HRESULT SRichEdit::ApplyStyleBitAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                          BOOL loading) {
    const BOOL on = !IsExactly(value, L"0");
    for (const StyleBitAttr& attr : kStyleBits) {
        if (!AttributeNameIs(name, attr.name)) continue;
        // The style word must change before the notice below, since the host works out the current
        // bits from it.
        editStyle_ = on ? (editStyle_ | attr.bit) : (editStyle_ & ~attr.bit);
        if (!loading && HasTextServices() && attr.change) {
            DWORD bits = attr.change;
            // TXTBIT_SCROLLBARCHANGE only says that something changed, so the mask itself serves
            // as the value. The other masks stand for a state, on or off, and the host is asked
            // for the present one.
            if (attr.change != TXTBIT_SCROLLBARCHANGE) textHost_->TxGetPropertyBits(attr.change, &bits);
            GetTextServices()->OnTxPropertyBitsChange(attr.change, bits);
        }
        // A read-only field accepts no drops, so its registration has to follow the style.
        if (!loading && attr.bit == ES_READONLY) UpdateDropTarget();
        return loading ? S_FALSE : S_OK;
    }
    if (AttributeNameIs(name, L"passwordChar")) {
        const wchar_t* text = value;
        // Only the first character is used, and an empty value keeps the former one.
        if (text && *text) passwordChar_ = *text;
        return loading ? S_FALSE : S_OK;
    }
    if (AttributeNameIs(name, L"enableDragdrop")) {
        SetFlag(kFlagEnableDragDrop, on);
        if (!loading) UpdateDropTarget();
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"autoSel")) {
        SetFlag(kFlagAutoSel, on);
        return S_FALSE;
    }
    return kNotMine;
}

void SRichEdit::ApplyAlignment(const TStringT<wchar_t>& value, BOOL loading) {
    if (IsExactly(value, L"center")) editStyle_ |= ES_CENTER;
    else if (IsExactly(value, L"right")) editStyle_ |= ES_RIGHT;
    // Up to here only the style bits are recorded. A live field also needs its default paragraph
    // format renewed before the text object is told to fetch it.
    if (loading) return;
    pfDef_.wAlignment = (editStyle_ & ES_CENTER) ? PFA_CENTER : (editStyle_ & ES_RIGHT) ? PFA_RIGHT : PFA_LEFT;
    if (HasTextServices()) GetTextServices()->OnTxPropertyBitsChange(TXTBIT_PARAFORMATCHANGE, 0);
    Invalidate();
}

void SRichEdit::ApplyNotifyChange(BOOL on, BOOL loading) {
    SetFlag(kFlagNotifyChange, on);
    if (loading || !HasTextServices()) return;
    // The mask is read first so that only ENM_CHANGE is altered and the other notifications stay
    // as they were.
    LRESULT mask = SendSwndMessage(EM_GETEVENTMASK);
    mask = on ? (mask | ENM_CHANGE) : (mask & ~static_cast<LRESULT>(ENM_CHANGE));
    SendSwndMessage(EM_SETEVENTMASK, 0, mask);
}

void SRichEdit::UpdateDropTarget() {
    if (!container_) return;
    // The old registration goes first in every case, since a field that has become read-only or
    // lost its text object must end up with none. The new target is tied to the current text
    // object, so it is made afresh instead of being reused.
    container_->RevokeDragDrop(handle_);
    dropTarget_.Reset();
    if (!HasFlag(kFlagEnableDragDrop) || (editStyle_ & ES_READONLY) || !HasTextServices()) return;
    dropTarget_ = MakeRef<SRicheditDropTarget>(GetTextServices());
    container_->RegisterDragDrop(handle_, dropTarget_);
}

TStringT<wchar_t> SRichEdit::GetWindowText(BOOL) const {
    // The text is fetched by messages, and sending one is not a const operation although nothing
    // is changed here.
    auto* self = const_cast<SRichEdit*>(this);
    const LRESULT length = self->SendSwndMessage(WM_GETTEXTLENGTH);
    if (length <= 0) return TStringT<wchar_t>();
    // One place more than the length holds the terminator: 5 characters need 6. The last place is
    // set again after the call, so the buffer ends properly whatever was written.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    self->SendSwndMessage(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.back() = L'\0';
    return TStringT<wchar_t>(buffer.data());
}

void SRichEdit::SetWindowText(const wchar_t* text) {
    // A null text clears the field, so OnSetText gets a valid pointer from here.
    SendSwndMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L""));
    Invalidate();
}

int SRichEdit::GetWindowTextLength() { return static_cast<int>(SendSwndMessage(WM_GETTEXTLENGTH)); }

LRESULT SRichEdit::OnSetText(const wchar_t* text) {
    ITextServices* services = GetTextServices();
    if (!services) return 0;
    LRESULT result = 0;
    // Both answers count: S_OK says the message was handled, and a non-zero result that the text
    // was taken.
    if (services->TxSendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), &result) != S_OK || !result) return 0;
    // A text given by the program is kept whole, and may then be edited.
    const int length = Utf16Length(text);
    // The limit only grows here: with a limit of 10, a text of 25 units raises it to 25, while a
    // shorter one leaves it alone. Testing for a positive length first keeps a negative one from
    // turning huge in the cast.
    if (length > 0 && static_cast<DWORD>(length) > maxLength_) {
        maxLength_ = static_cast<DWORD>(length);
        services->OnTxPropertyBitsChange(TXTBIT_MAXLENGTHCHANGE, TXTBIT_MAXLENGTHCHANGE);
    }
    return 1;
}

BOOL SRichEdit::SetReadOnly(BOOL readOnly) {
    // Going through the attribute, with loading off, keeps the style bit, the text object and the
    // drop target in step; setting the bit alone would miss the last two.
    return SUCCEEDED(ApplyAttribute(L"readOnly", readOnly ? L"1" : L"0", FALSE));
}

COLORREF SRichEdit::SetDefaultTextColor(COLORREF colour) {
    const COLORREF previous = cfDef_.crTextColor;
    // Only the three colour bytes are kept: 0xFF102030 becomes 0x102030. The caller gets the
    // former colour back and can restore it.
    cfDef_.crTextColor = colour & 0xFFFFFF;
    if (HasTextServices()) GetTextServices()->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
    return previous;
}

BOOL SRichEdit::GetEditMenuTemplate(pugi::xml_document& copy) {
    // Cleared first, so a failure leaves an empty document and not an older menu. On success the
    // caller owns a copy and can change it without touching the shared template.
    copy.reset();
    SRicheditMenuDef* def = SRicheditMenuDef::GetSingletonPtr();
    pugi::xml_node node = def ? def->GetMenuTemplate() : pugi::xml_node();
    if (!node) return FALSE;
    copy.append_copy(node);
    return TRUE;
}

HRESULT SRichEdit::OnTxNotify(DWORD code, void* data) {
    EventRENotify args(this);
    args.iNotify_ = code;
    args.pv_ = data;
    // S_OK is the answer unless an event handler puts another result into hr_.
    args.hr_ = S_OK;
    FireEvent(&args);
    return args.hr_;
}

BOOL SRichEdit::UpdateCursor(POINT point) {
    RECT client = GetClientArea();
    ITextServices* services = GetTextServices();
    if (!services || !PtInRect(&client, point)) return FALSE;
    HWND host = container_ ? container_->GetHostWindow() : nullptr;
    // Without a host window this is the screen's context. It must be released with the same host
    // value it was obtained with.
    HDC dc = ::GetDC(host);
    services->OnTxSetCursor(DVASPECT_CONTENT, -1, nullptr, nullptr, dc, nullptr, &client, point.x, point.y);
    ::ReleaseDC(host, dc);
    return TRUE;
}

UINT SRichEdit::GetWantedKeys() {
    // The result is a sum of bits: 9 by default, 11 with wantTab, 13 with ES_WANTRETURN and 15
    // with both.
    UINT keys = 1 | 8;
    if (HasFlag(kFlagWantTab)) keys |= 2;
    if (editStyle_ & ES_WANTRETURN) keys |= 4;
    return keys;
}

SIZE SRichEdit::MeasureDesiredSize(const RECT* container) {
    SIZE size = SPanel::MeasureDesiredSize(container);
    // The insets are pixels at scale 100; the measured size is at the window's scale already.
    const int scale = GetScale();
    // The two sides are added before scaling, so rounding down happens once: 4 and 6 at scale 150
    // add 15 pixels.
    size.cx += (insetPixels_.left + insetPixels_.right) * scale / 100;
    size.cy += (insetPixels_.top + insetPixels_.bottom) * scale / 100;
    return size;
}

void SRichEdit::ApplyScale(int scale) {
    SPanel::ApplyScale(scale);
    // The default format is rebuilt after the base has taken the new scale and before the text
    // object is told to fetch it; in another order it would read the old one.
    InitDefaultCharFormat(nullptr);
    if (HasTextServices()) GetTextServices()->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
}

BOOL SRichEdit::OnScroll(BOOL vertical, UINT code, int position) {
    // Turns away a scroll that arrives during another one. The correction below goes through
    // SPanel::SetScrollPos, which calls OnScroll again and would otherwise scroll the text twice.
    if (HasFlag(kFlagScrollPending)) return FALSE;
    ITextServices* services = GetTextServices();
    if (!services) return SPanel::OnScroll(vertical, code, position);
    SetFlag(kFlagScrollPending, TRUE);
    // The panel's record moves first as an estimate; its own answer is ignored because the text
    // object decides.
    SPanel::OnScroll(vertical, code, position);
    const HRESULT answer =
        services->TxSendMessage(vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, position), 0, nullptr);
    LONG min = 0, max = 0, pos = 0, page = 0;
    BOOL enabled = FALSE;
    if (vertical) services->TxGetVScroll(&min, &max, &pos, &page, &enabled);
    else services->TxGetHScroll(&min, &max, &pos, &page, &enabled);
    // The text object may stop elsewhere than the panel did. If the record says 100 and the text
    // stands at 80, the record is set to 80. This has to happen before the flag is cleared.
    if (pos != GetScrollPos(vertical)) SPanel::SetScrollPos(vertical, static_cast<int>(pos), TRUE);
    SetFlag(kFlagScrollPending, FALSE);
    if (code == SB_THUMBTRACK) UpdateNow();
    // The caller learns whether the text object took the message, not whether the position
    // changed.
    return answer == S_OK;
}

}  // namespace LOOM
