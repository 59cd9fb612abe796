// The text services object's identity, its reading of the host's state, and the interface
// operations other than messages and drawing.
#include "text_services.h"

#include <cstring>

#include "gdi_objects.h"
#include "text_engine.h"
#include "text_units.h"

namespace platform_richedit {

namespace {

// The properties kept as state. The TXTBIT_ change bits are left out because they announce that
// something should be read again and have no lasting value.
constexpr DWORD kPropertyMask = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_READONLY | TXTBIT_SHOWACCELERATOR |
                                TXTBIT_USEPASSWORD | TXTBIT_HIDESELECTION | TXTBIT_SAVESELECTION |
                                TXTBIT_AUTOWORDSEL | TXTBIT_VERTICAL | TXTBIT_WORDWRAP | TXTBIT_ALLOWBEEP |
                                TXTBIT_DISABLEDRAG;

}  // namespace

// The host has to be non-null and ready to answer calls, since it is queried before the
// constructor returns. Sizes and alignment are set first because ReadHostState leaves a format as
// it was when the host supplies none.
TextServices::TextServices(ITextHost* host) : host_(host) {
    charFormat_.cbSize = sizeof(CHARFORMAT2W);
    paraFormat_.cbSize = sizeof(PARAFORMAT2);
    paraFormat_.wAlignment = PFA_LEFT;
    ReadHostState();
}

TextServices::~TextServices() {
    // The font is owned here: RebuildFont creates it, and it is deleted when replaced or at the
    // end.
    if (font_) DeleteObject(font_);
}

HRESULT STDMETHODCALLTYPE TextServices::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // Both interfaces get the same pointer, which keeps the COM identity of the object, and the
    // caller receives a reference of its own. For any other interface the output is set to null.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITextServices)) {
        *ppv = static_cast<ITextServices*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TextServices::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE TextServices::Release() {
    // The count is copied first because refs_ no longer exists after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;  // COM: the last Release frees the object
    return left;
}

// Takes each value over when the host answers S_OK and otherwise keeps the one already held, so a
// host that implements part of the interface leaves the rest unchanged.
void TextServices::ReadHostState() {
    DWORD bits = 0;
    if (host_->TxGetPropertyBits(kPropertyMask, &bits) == S_OK) propertyBits_ = bits & kPropertyMask;
    DWORD bars = 0;
    if (host_->TxGetScrollBars(&bars) == S_OK) scrollBars_ = bars;
    DWORD length = 0;
    if (host_->TxGetMaxLength(&length) == S_OK) maxLength_ = length;
    TCHAR password = 0;
    if (host_->TxGetPasswordChar(&password) == S_OK && password != 0) {
        // The mask character has to fit one UTF-16 unit. Where TCHAR is wider than 16 bits, a
        // larger value becomes an asterisk. Zero is skipped above and keeps the current character.
        passwordChar_ = static_cast<char16_t>(password > 0xFFFF ? u'*' : password);
    }
    ReadCharFormat();
    ReadParaFormat();
    layoutDirty_ = true;
}

void TextServices::ReadCharFormat() {
    const CHARFORMATW* format = nullptr;
    if (host_->TxGetCharFormat(&format) != S_OK || format == nullptr) return;
    const size_t size = format->cbSize == sizeof(CHARFORMAT2W) ? sizeof(CHARFORMAT2W) : sizeof(CHARFORMATW);
    // A structure of an unknown size is ignored whole, and the previous format and font remain.
    if (format->cbSize != sizeof(CHARFORMAT2W) && format->cbSize != sizeof(CHARFORMATW)) return;
    // Copied by value, so the host's structure is not needed afterwards. The smaller form fills
    // the front part and leaves the later fields as they were.
    std::memcpy(&charFormat_, format, size);
    // The smaller form brings its own cbSize along, but the stored structure is the large one, and
    // EM_GETCHARFORMAT hands this field out.
    charFormat_.cbSize = sizeof(CHARFORMAT2W);

    RebuildFont();
}

bool TextServices::RebuildFont() {
    // The one font of the text, at the screen's resolution.
    LOGFONTW lf{};
    const LONG twips = charFormat_.yHeight > 0 ? charFormat_.yHeight : 200;
    // Twips are 1/1440 inch, and adding 720 rounds to the nearest pixel: 220 twips at 96 dpi are
    // 14.67 pixels, and (21120 + 720) / 1440 gives 15. The negative sign asks for character height
    // instead of cell height. The product is formed in 64 bits so that a large height cannot
    // overflow it.
    lf.lfHeight = -static_cast<LONG>((static_cast<long long>(twips) * LogPixels(true) + 720) / 1440);
    lf.lfWeight = (charFormat_.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (charFormat_.dwEffects & CFE_ITALIC) ? 1 : 0;
    lf.lfUnderline = (charFormat_.dwEffects & CFE_UNDERLINE) ? 1 : 0;
    lf.lfStrikeOut = (charFormat_.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
    lf.lfCharSet = charFormat_.bCharSet;
    lf.lfPitchAndFamily = charFormat_.bPitchAndFamily;
    std::memcpy(lf.lfFaceName, charFormat_.szFaceName, sizeof(lf.lfFaceName));
    // The copied name may fill the whole array, so the last place is forced to be the terminator.
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    // The new font is made before the old one is deleted, so a failure leaves font_ usable.
    HFONT font = CreateFontIndirectW(&lf);
    if (font == nullptr) return false;
    if (font_) DeleteObject(font_);
    font_ = font;
    layoutDirty_ = true;
    return true;
}

// Works like ReadCharFormat: either known size is copied, another is ignored, and cbSize is set
// back to that of the large structure.
void TextServices::ReadParaFormat() {
    const PARAFORMAT* format = nullptr;
    if (host_->TxGetParaFormat(&format) != S_OK || format == nullptr) return;
    if (format->cbSize == sizeof(PARAFORMAT2)) {
        std::memcpy(&paraFormat_, format, sizeof(PARAFORMAT2));
    } else if (format->cbSize == sizeof(PARAFORMAT)) {
        std::memcpy(&paraFormat_, format, sizeof(PARAFORMAT));
    } else {
        return;
    }
    paraFormat_.cbSize = sizeof(PARAFORMAT2);
    layoutDirty_ = true;
}

int TextServices::LogPixels(bool vertical) {
    HDC dc = GetDC(nullptr);
    int value = dc ? GetDeviceCaps(dc, vertical ? LOGPIXELSY : LOGPIXELSX) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    // 96 stands in when there is no screen DC or the device reports nothing usable, so RebuildFont
    // does not multiply by zero.
    return value > 0 ? value : 96;
}

// Queues the code and leaves the sending to FlushNotifications. EN_CHANGE is dropped unless the
// event mask asks for it, and the mask is tested now, so a later change of it does not affect what
// is already queued.
void TextServices::Notify(DWORD code) {
    if (code == EN_CHANGE && !(eventMask_ & ENM_CHANGE)) return;
    pending_.push_back(code);
}

void TextServices::FlushNotifications() {
    // Sent once the work is done and no lock is held: a handler may do anything.
    std::vector<DWORD> codes;
    // The queue is emptied before the first call. A handler that calls back in and flushes again
    // finds no old codes, so none is sent twice, and the loop runs over a list that nobody else
    // changes.
    codes.swap(pending_);
    for (DWORD code : codes) host_->TxNotify(code, nullptr);
}

// dwMask names what changed and dwBits holds the new values. Lasting properties are merged into
// propertyBits_, while the change bits make the matching value be read from the host again.
HRESULT TextServices::OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) {
    const DWORD properties = dwMask & kPropertyMask;
    // Kept to recognise the step from multi-line to single-line below, which the new bits alone
    // would not show.
    const DWORD before = propertyBits_;
    // Properties the mask does not name stay: with multi-line and read-only set, a mask of
    // read-only and bits of 0 leave multi-line.
    propertyBits_ = (propertyBits_ & ~properties) | (dwBits & properties);
    if (dwMask & TXTBIT_CHARFORMATCHANGE) ReadCharFormat();
    if (dwMask & TXTBIT_PARAFORMATCHANGE) ReadParaFormat();
    if (dwMask & TXTBIT_MAXLENGTHCHANGE) {
        DWORD length = 0;
        if (host_->TxGetMaxLength(&length) == S_OK) maxLength_ = length;
    }
    if (dwMask & TXTBIT_SCROLLBARCHANGE) {
        DWORD bars = 0;
        if (host_->TxGetScrollBars(&bars) == S_OK) scrollBars_ = bars;
    }
    if (properties & TXTBIT_USEPASSWORD) {
        TCHAR password = 0;
        if (host_->TxGetPasswordChar(&password) == S_OK && password != 0 && password <= 0xFFFF) {
            passwordChar_ = static_cast<char16_t>(password);
        }
    }
    // A field that became single-line keeps its first paragraph only.
    if ((before & TXTBIT_MULTILINE) && !Has(TXTBIT_MULTILINE)) {
        const size_t cut = text_.find(u'\r');
        if (cut != std::u16string::npos) {
            text_.erase(cut);
            // Both ends are limited to the new length: cutting "ab\rcd" at 2 turns a selection of
            // 1 to 4 into 1 to 2.
            Select(SelMin() > cut ? cut : SelMin(), SelMax() > cut ? cut : SelMax());
        }
    }
    // These changes can move or reshape the lines, so the layout is made anew. For others, such as
    // read-only or a hidden selection, a repaint is enough.
    if (dwMask & (TXTBIT_CLIENTRECTCHANGE | TXTBIT_EXTENTCHANGE | TXTBIT_VIEWINSETCHANGE | TXTBIT_USEPASSWORD |
                  TXTBIT_MULTILINE | TXTBIT_WORDWRAP | TXTBIT_CHARFORMATCHANGE | TXTBIT_PARAFORMATCHANGE |
                  TXTBIT_SCROLLBARCHANGE)) {
        layoutDirty_ = true;
        Changed();
    } else {
        Invalidate();
    }
    FlushNotifications();
    return S_OK;
}

HRESULT TextServices::OnTxInPlaceActivate(LPCRECT) {
    active_ = true;
    layoutDirty_ = true;
    Invalidate();
    return S_OK;
}

HRESULT TextServices::OnTxInPlaceDeactivate() {
    active_ = false;
    // If the button is still down, the drag ends here and the capture is given back, or the host
    // would keep it for an inactive field.
    if (mouseDown_) {
        mouseDown_ = false;
        host_->TxSetCapture(FALSE);
    }
    return S_OK;
}

HRESULT TextServices::OnTxUIActivate() { return S_OK; }

HRESULT TextServices::OnTxUIDeactivate() { return S_OK; }

HRESULT TextServices::TxGetText(BSTR* pbstrText) {
    if (pbstrText == nullptr) return E_INVALIDARG;
    std::wstring wide = WideText(0, text_.size(), false);
    *pbstrText = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *pbstrText ? S_OK : E_OUTOFMEMORY;
}

// Does the same as WM_SETTEXT but does not pass through TxSendMessage, so it has to send the
// queued notifications itself.
HRESULT TextServices::TxSetText(LPCWSTR pszText) {
    std::u16string text = pszText ? WideToUnits(pszText, wcslen(pszText)) : std::u16string();
    SetAllText(text);
    FlushNotifications();
    return S_OK;
}

// The value is -1 when no column is remembered, as after EM_SETSEL.
HRESULT TextServices::TxGetCurTargetX(LONG* x) {
    if (x == nullptr) return E_INVALIDARG;
    *x = targetX_;
    return S_OK;
}

HRESULT TextServices::TxGetBaseLinePos(LONG* pBaseLinePos) {
    if (pBaseLinePos == nullptr) return E_INVALIDARG;
    platform_gdi::TextLock lock;
    EnsureLayout();
    *pBaseLinePos = layout_.built() ? layout_.baseline() : 0;
    return S_OK;
}

// Reports the size of the current layout and ignores the extent and mode passed in. Text without
// height counts as one line high.
HRESULT TextServices::TxGetNaturalSize(DWORD, HDC, HDC, DVTARGETDEVICE*, DWORD, const SIZEL*, LONG* pwidth,
                                       LONG* pheight) {
    if (pwidth == nullptr || pheight == nullptr) return E_INVALIDARG;
    platform_gdi::TextLock lock;
    EnsureLayout();
    RECT client{}, view = ViewRect();
    host_->TxGetClientRect(&client);
    // The insets are what the client rectangle has beyond the view: a client of 200 and a view of
    // 194 give 6, so a layout 50 wide reports 50 + 1 + 6 = 57.
    const LONG insetsX = (client.right - client.left) - (view.right - view.left);
    const LONG insetsY = (client.bottom - client.top) - (view.bottom - view.top);
    *pwidth = layout_.width() + 1 + insetsX;
    *pheight = (layout_.height() > 0 ? layout_.height() : layout_.lineHeight()) + insetsY;
    return S_OK;
}

HRESULT TextServices::TxGetDropTarget(IDropTarget** ppDropTarget) {
    // Dropping text onto a field is not offered.
    if (ppDropTarget) *ppDropTarget = nullptr;
    return E_NOTIMPL;
}

HRESULT TextServices::TxGetCachedSize(DWORD* pdwWidth, DWORD* pdwHeight) {
    if (pdwWidth == nullptr || pdwHeight == nullptr) return E_INVALIDARG;
    RECT client{};
    host_->TxGetClientRect(&client);
    *pdwWidth = static_cast<DWORD>(client.right - client.left);
    *pdwHeight = static_cast<DWORD>(client.bottom - client.top);
    return S_OK;
}

HRESULT TextServices::TxQueryHitPoint(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECT lprcClient, INT x,
                                      INT y, DWORD* pHitResult) {
    if (pHitResult == nullptr) return E_INVALIDARG;
    RECT client{};
    // The caller's rectangle takes precedence, and the host is asked when there is none.
    if (lprcClient) client = *lprcClient;
    else host_->TxGetClientRect(&client);
    // The right and bottom edges lie outside: in a rectangle from 0 to 100, x = 99 hits and x =
    // 100 does not.
    const bool inside = x >= client.left && x < client.right && y >= client.top && y < client.bottom;
    *pHitResult = inside ? TXTHITRESULT_HIT : TXTHITRESULT_NOHIT;
    return S_OK;
}

HRESULT TextServices::OnTxSetCursor(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECT lprcClient, INT x,
                                    INT y) {
    RECT client{};
    if (lprcClient) client = *lprcClient;
    else host_->TxGetClientRect(&client);
    const bool inside = x >= client.left && x < client.right && y >= client.top && y < client.bottom;
    // The flag tells the host whether the cursor is over the text. System cursors loaded this way
    // are shared, so they are not destroyed.
    host_->TxSetCursor(LoadCursorW(nullptr, inside ? IDC_IBEAM : IDC_ARROW), inside ? TRUE : FALSE);
    return S_OK;
}

}  // namespace platform_richedit
