/*
 * Lets a windowless rich edit text object live inside an SRichEdit control. Init creates the text
 * object with this host; from then on the text object calls the Tx methods, which pass scrolling,
 * caret, timers and repainting to the control and answer questions about formats and limits from
 * its fields. Calls that need a real window use the one of the control's container. control_
 * therefore has to stay valid for as long as the text object can call.
 */
#include "control/STextHost.h"

#include "STextServiceHelper.h"
#include "control/SRichEdit.h"

namespace LOOM {

namespace {

// The panel's bar mask of a Win32 bar code (SB_HORZ, SB_VERT, SB_BOTH); none for others.
int BarMask(INT bar) {
    switch (bar) {
    case SB_HORZ: return SSB_HORZ;
    case SB_VERT: return SSB_VERT;
    case SB_BOTH: return SSB_BOTH;
    default: return SSB_NULL;
    }
}

}  // namespace

STextHost::STextHost() = default;

STextHost::~STextHost() {
    if (services_) services_->Release();
    services_ = nullptr;
}

// Returns FALSE with services_ null when the library or the text object is not available. control_
// is stored first, because the text object receives this host while it is being created and the
// callbacks read through control_.
BOOL STextHost::Init(SRichEdit* control) {
    control_ = control;
    STextServiceHelper* helper = STextServiceHelper::GetSingletonPtr();
    if (!helper || !helper->IsAvailable()) return FALSE;
    IUnknown* unknown = nullptr;
    if (FAILED(helper->CreateTextServices(nullptr, this, &unknown)) || !unknown) return FALSE;
    HRESULT hr = unknown->QueryInterface(IID_ITextServices, reinterpret_cast<void**>(&services_));
    // QueryInterface took a reference of its own, so the one from creation is dropped whether or
    // not it succeeded.
    unknown->Release();
    if (FAILED(hr) || !services_) {
        services_ = nullptr;
        return FALSE;
    }
    return TRUE;
}

HRESULT STDMETHODCALLTYPE STextHost::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITextHost)) {
        *ppv = static_cast<ITextHost*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE STextHost::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE STextHost::Release() {
    // Copied to a local because refs_ is gone after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;  // the last Release frees the object
    return left;
}

HWND STextHost::HostWindow() const {
    ISwndContainer* container = control_ ? control_->GetContainer() : nullptr;
    return container ? container->GetHostWindow() : nullptr;
}

// The screen's device context, taken for a null window, so TxReleaseDC has to pass null as well.
HDC STextHost::TxGetDC() { return ::GetDC(nullptr); }

INT STextHost::TxReleaseDC(HDC hdc) { return ::ReleaseDC(nullptr, hdc); }

BOOL STextHost::TxShowScrollBar(INT fnBar, BOOL fShow) {
    const int mask = BarMask(fnBar);
    // A bar code without a mask reports success and leaves the control alone.
    return mask ? control_->ShowScrollBar(mask, fShow) : TRUE;
}

BOOL STextHost::TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) {
    const int mask = BarMask(fuSBFlags);
    return mask ? control_->EnableScrollBar(mask, fuArrowflags == ESB_ENABLE_BOTH) : TRUE;
}

BOOL STextHost::TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL fRedraw) {
    // SB_HORZ is 0 and SB_VERT is 1, so the flag is TRUE for the vertical bar.
    return control_->SetScrollRange(fnBar != 0, nMinPos, nMaxPos, fRedraw);
}

BOOL STextHost::TxSetScrollPos(INT fnBar, INT nPos, BOOL fRedraw) {
    // The field's own scrolling moved the text object first: nothing to send back.
    if (control_->HasFlag(SRichEdit::kFlagScrollPending)) return TRUE;
    // Raised around the call so that a position coming back here meets the check above and stops.
    // It has to be lowered afterwards, or later positions from the text object would be ignored.
    control_->SetFlag(SRichEdit::kFlagScrollPending, TRUE);
    const BOOL result = control_->SetScrollPos(fnBar != 0, nPos, fRedraw);
    control_->SetFlag(SRichEdit::kFlagScrollPending, FALSE);
    return result;
}

void STextHost::TxInvalidateRect(LPCRECT prc, BOOL) {
    if (prc) control_->InvalidateArea(prc);
    else control_->Invalidate();
}

void STextHost::TxViewChange(BOOL fUpdate) {
    if (fUpdate) control_->Invalidate();
}

BOOL STextHost::TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) { return control_->MakeCaret(hbmp, xWidth, yHeight); }

BOOL STextHost::TxShowCaret(BOOL fShow) {
    // A caret is shown only between TxActivate and TxDeactivate; hiding it is passed on at any
    // time.
    if (fShow && !uiActive_) return FALSE;
    control_->DisplayCaret(fShow);
    return TRUE;
}

BOOL STextHost::TxSetCaretPos(INT x, INT y) {
    caretPos_ = POINT{x, y};
    control_->MoveCaret(x, y);
    return TRUE;
}

BOOL STextHost::TxSetTimer(UINT idTimer, UINT uTimeout) { return control_->StartTimer2(idTimer, uTimeout); }

void STextHost::TxKillTimer(UINT idTimer) { control_->StopTimer2(idTimer); }

// No pixels are shifted: the whole control is repainted, so the distances and rectangles are not
// needed.
void STextHost::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) { control_->Invalidate(); }

void STextHost::TxSetCapture(BOOL fCapture) {
    if (fCapture) control_->SetCapture();
    else control_->ReleaseCapture();
}

void STextHost::TxSetFocus() { control_->SetFocus(); }

void STextHost::TxSetCursor(HCURSOR hcur, BOOL) { ::SetCursor(hcur); }

// Converts to coordinates of the host window, not of the control's own corner.
BOOL STextHost::TxScreenToClient(LPPOINT lppt) { return ::ScreenToClient(HostWindow(), lppt); }

BOOL STextHost::TxClientToScreen(LPPOINT lppt) { return ::ClientToScreen(HostWindow(), lppt); }

HRESULT STextHost::TxActivate(LONG* plOldState) {
    // The previous state is handed out before it is overwritten.
    if (plOldState) *plOldState = uiActive_;
    uiActive_ = TRUE;
    return S_OK;
}

HRESULT STextHost::TxDeactivate(LONG) {
    uiActive_ = FALSE;
    return S_OK;
}

HRESULT STextHost::TxGetClientRect(LPRECT prc) {
    if (!prc) return E_INVALIDARG;
    control_->GetClientArea(prc);
    return S_OK;
}

// The text object expects the inset in HIMETRIC units, not pixels; the same holds for TxGetExtent.
HRESULT STextHost::TxGetViewInset(LPRECT prc) {
    if (!prc) return E_INVALIDARG;
    *prc = control_->insetHimetric_;
    return S_OK;
}

// Hands out a pointer into the control, not a copy, so cfDef_ has to stay in place while the text
// object may read it. TxGetParaFormat does the same with pfDef_.
HRESULT STextHost::TxGetCharFormat(const CHARFORMATW** ppCF) {
    if (!ppCF) return E_INVALIDARG;
    *ppCF = reinterpret_cast<const CHARFORMATW*>(&control_->cfDef_);
    return S_OK;
}

HRESULT STextHost::TxGetParaFormat(const PARAFORMAT** ppPF) {
    if (!ppPF) return E_INVALIDARG;
    *ppPF = reinterpret_cast<const PARAFORMAT*>(&control_->pfDef_);
    return S_OK;
}

COLORREF STextHost::TxGetSysColor(int nIndex) { return ::GetSysColor(nIndex); }

// Transparent, so the text object leaves the background to the control.
HRESULT STextHost::TxGetBackStyle(TXTBACKSTYLE* pstyle) {
    if (!pstyle) return E_INVALIDARG;
    *pstyle = TXTBACK_TRANSPARENT;
    return S_OK;
}

HRESULT STextHost::TxGetMaxLength(DWORD* plength) {
    if (!plength) return E_INVALIDARG;
    *plength = control_->maxLength_;
    return S_OK;
}

HRESULT STextHost::TxGetScrollBars(DWORD* pdwScrollBar) {
    if (!pdwScrollBar) return E_INVALIDARG;
    *pdwScrollBar = control_->editStyle_ & 0x3020C0;
    return S_OK;
}

HRESULT STextHost::TxGetPasswordChar(TCHAR* pch) {
    if (!pch) return E_INVALIDARG;
    *pch = control_->passwordChar_;
    return S_OK;
}

HRESULT STextHost::TxGetAcceleratorPos(LONG* pcp) {
    if (!pcp) return E_INVALIDARG;
    *pcp = control_->accelPos_;
    return S_OK;
}

HRESULT STextHost::TxGetExtent(LPSIZEL lpExtent) {
    if (!lpExtent) return E_INVALIDARG;
    *lpExtent = control_->extentHimetric_;
    return S_OK;
}

HRESULT STextHost::OnTxCharFormatChange(const CHARFORMATW*) { return S_OK; }

HRESULT STextHost::OnTxParaFormatChange(const PARAFORMAT*) { return S_OK; }

// Builds the full set of bits from the edit style and the control's flags, then returns just those
// asked for: a read-only multiline field asked for TXTBIT_READONLY answers with that bit alone.
HRESULT STextHost::TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) {
    if (!pdwBits) return E_INVALIDARG;
    const DWORD style = control_->editStyle_;
    DWORD bits = 0;
    if (control_->HasFlag(SRichEdit::kFlagRich)) bits |= TXTBIT_RICHTEXT;
    if (style & ES_MULTILINE) bits |= TXTBIT_MULTILINE;
    if (style & ES_READONLY) bits |= TXTBIT_READONLY;
    if (style & ES_PASSWORD) bits |= TXTBIT_USEPASSWORD;
    // Inverted: the style says not to hide the selection, the property bit says to hide it.
    if (!(style & ES_NOHIDESEL)) bits |= TXTBIT_HIDESELECTION;
    if (control_->HasFlag(SRichEdit::kFlagSaveSelection)) bits |= TXTBIT_SAVESELECTION;
    if (control_->HasFlag(SRichEdit::kFlagAutoWordSel)) bits |= TXTBIT_AUTOWORDSEL;
    if (control_->HasFlag(SRichEdit::kFlagVertical)) bits |= TXTBIT_VERTICAL;
    if (control_->HasFlag(SRichEdit::kFlagWordWrap)) bits |= TXTBIT_WORDWRAP;
    if (control_->HasFlag(SRichEdit::kFlagAllowBeep)) bits |= TXTBIT_ALLOWBEEP;
    *pdwBits = bits & dwMask;
    return S_OK;
}

HRESULT STextHost::TxNotify(DWORD iNotify, void* pv) { return control_->OnTxNotify(iNotify, pv); }

HIMC STextHost::TxImmGetContext() { return ::ImmGetContext(HostWindow()); }

// The context must go back to the window it came from, so the container's host window has to be
// the same in both calls.
void STextHost::TxImmReleaseContext(HIMC himc) { ::ImmReleaseContext(HostWindow(), himc); }

// A width of 0 means no selection bar beside the text.
HRESULT STextHost::TxGetSelectionBarWidth(LONG* lSelBarWidth) {
    if (!lSelBarWidth) return E_INVALIDARG;
    *lSelBarWidth = 0;
    return S_OK;
}

}  // namespace LOOM
