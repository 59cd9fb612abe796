// Windowless text services: the text object (ITextServices) and the host it lives in
// (ITextHost), and the function that makes a text object for a host.
//
// The methods of both interfaces take the default member calling convention; implementers
// declare them without a calling-convention macro, and IUnknown's with STDMETHODCALLTYPE.
#ifndef HARLUNE_TEXTSERV_H
#define HARLUNE_TEXTSERV_H

#include <windows.h>
#include <imm.h>
#include <objidl.h>
#include <oleauto.h>
#include <oleidl.h>
#include <richedit.h>

// The host names one of these from TxGetBackStyle. With TXTBACK_TRANSPARENT the text object leaves
// the background alone, so what the host painted behind the text stays visible.
typedef enum tagTXTBACKSTYLE {
  TXTBACK_TRANSPARENT = 0,
  TXTBACK_OPAQUE = 1,
} TXTBACKSTYLE;

// The values rise from a miss to a full hit, so a host that overlaps several objects can compare
// two answers and keep the larger. TxQueryHitPoint writes the value through a DWORD pointer, not
// through a pointer to this type.
typedef enum tagTXTHITRESULT {
  TXTHITRESULT_NOHIT = 0,
  TXTHITRESULT_TRANSPARENT = 1,
  TXTHITRESULT_CLOSE = 2,
  TXTHITRESULT_HIT = 3,
} TXTHITRESULT;

typedef enum tagTXTNATURALSIZE {
  TXTNS_FITTOCONTENT = 1,
  TXTNS_ROUNDTOLINE = 2,
} TXTNATURALSIZE;

// Passed as TxDraw's lViewId, which is a signed LONG because TXTVIEW_INACTIVE is -1.
typedef enum tagTXTVIEW {
  TXTVIEW_ACTIVE = 0,
  TXTVIEW_INACTIVE = -1,
} TXTVIEW;

// Property bits the host reports (TxGetPropertyBits) and change bits it announces
// (OnTxPropertyBitsChange).
#define TXTBIT_RICHTEXT 0x00000001
#define TXTBIT_MULTILINE 0x00000002
#define TXTBIT_READONLY 0x00000004
#define TXTBIT_SHOWACCELERATOR 0x00000008
#define TXTBIT_USEPASSWORD 0x00000010
#define TXTBIT_HIDESELECTION 0x00000020
#define TXTBIT_SAVESELECTION 0x00000040
#define TXTBIT_AUTOWORDSEL 0x00000080
#define TXTBIT_VERTICAL 0x00000100
#define TXTBIT_SELBARCHANGE 0x00000200
#define TXTBIT_WORDWRAP 0x00000400
#define TXTBIT_ALLOWBEEP 0x00000800
#define TXTBIT_DISABLEDRAG 0x00001000
// From here to TXTBIT_CLIENTRECTCHANGE a bit carries no value of its own: it announces that
// something changed, and the text object asks the host again through the matching getter.
// TXTBIT_MAXLENGTHCHANGE, for example, leads to TxGetMaxLength and TXTBIT_EXTENTCHANGE to
// TxGetExtent.
#define TXTBIT_VIEWINSETCHANGE 0x00002000
#define TXTBIT_BACKSTYLECHANGE 0x00004000
#define TXTBIT_MAXLENGTHCHANGE 0x00008000
#define TXTBIT_SCROLLBARCHANGE 0x00010000
#define TXTBIT_CHARFORMATCHANGE 0x00020000
#define TXTBIT_PARAFORMATCHANGE 0x00040000
#define TXTBIT_EXTENTCHANGE 0x00080000
#define TXTBIT_CLIENTRECTCHANGE 0x00100000
#define TXTBIT_USECURRENTBKG 0x00200000

// The host drives the text object through this interface, passing on messages, paint requests and
// activation. Callers reach a method by its place in the vtable, after IUnknown's three, so moving
// or inserting a declaration breaks code already built against the old order.
struct ITextServices : public IUnknown {
  // Two results come back: the HRESULT tells how the call went, and the message's own answer,
  // which a window procedure would return, goes to *plresult.
  virtual HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) = 0;
  virtual HRESULT TxDraw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                         HDC hicTargetDev, LPCRECTL lprcBounds, LPCRECTL lprcWBounds, LPRECT lprcUpdate,
                         BOOL(CALLBACK* pfnContinue)(DWORD), DWORD dwContinue, LONG lViewId) = 0;
  virtual HRESULT TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) = 0;
  virtual HRESULT TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) = 0;
  virtual HRESULT OnTxSetCursor(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                                HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y) = 0;
  virtual HRESULT TxQueryHitPoint(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd,
                                  HDC hdcDraw, HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y,
                                  DWORD* pHitResult) = 0;
  virtual HRESULT OnTxInPlaceActivate(LPCRECT prcClient) = 0;
  virtual HRESULT OnTxInPlaceDeactivate() = 0;
  virtual HRESULT OnTxUIActivate() = 0;
  virtual HRESULT OnTxUIDeactivate() = 0;
  // The text arrives as a newly allocated BSTR that the caller owns and frees with SysFreeString.
  virtual HRESULT TxGetText(BSTR* pbstrText) = 0;
  virtual HRESULT TxSetText(LPCWSTR pszText) = 0;
  virtual HRESULT TxGetCurTargetX(LONG* x) = 0;
  virtual HRESULT TxGetBaseLinePos(LONG* pBaseLinePos) = 0;
  virtual HRESULT TxGetNaturalSize(DWORD dwAspect, HDC hdcDraw, HDC hicTargetDev, DVTARGETDEVICE* ptd,
                                   DWORD dwMode, const SIZEL* psizelExtent, LONG* pwidth, LONG* pheight) = 0;
  virtual HRESULT TxGetDropTarget(IDropTarget** ppDropTarget) = 0;
  // dwMask picks the properties concerned and dwBits gives their new values. A mask of 0x6 with
  // bits 0x2 turns TXTBIT_MULTILINE on and TXTBIT_READONLY off; a property outside the mask keeps
  // its state.
  virtual HRESULT OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) = 0;
  virtual HRESULT TxGetCachedSize(DWORD* pdwWidth, DWORD* pdwHeight) = 0;

 protected:
  // Protected, so deleting through an interface pointer does not compile and Release stays the way
  // to let go. It is not virtual, so it takes no vtable slot.
  ~ITextServices() = default;
};

// The text object has no window of its own, so it asks the host for a device context, caret,
// timers, scroll bars, mouse capture and focus. Slot order matters here just as in ITextServices.
struct ITextHost : public IUnknown {
  // Each device context obtained here is handed back with TxReleaseDC.
  virtual HDC TxGetDC() = 0;
  virtual INT TxReleaseDC(HDC hdc) = 0;
  virtual BOOL TxShowScrollBar(INT fnBar, BOOL fShow) = 0;
  virtual BOOL TxEnableScrollBar(INT fuSBFlags, INT fuArrowflags) = 0;
  virtual BOOL TxSetScrollRange(INT fnBar, LONG nMinPos, INT nMaxPos, BOOL fRedraw) = 0;
  virtual BOOL TxSetScrollPos(INT fnBar, INT nPos, BOOL fRedraw) = 0;
  virtual void TxInvalidateRect(LPCRECT prc, BOOL fMode) = 0;
  virtual void TxViewChange(BOOL fUpdate) = 0;
  virtual BOOL TxCreateCaret(HBITMAP hbmp, INT xWidth, INT yHeight) = 0;
  virtual BOOL TxShowCaret(BOOL fShow) = 0;
  virtual BOOL TxSetCaretPos(INT x, INT y) = 0;
  virtual BOOL TxSetTimer(UINT idTimer, UINT uTimeout) = 0;
  virtual void TxKillTimer(UINT idTimer) = 0;
  virtual void TxScrollWindowEx(INT dx, INT dy, LPCRECT lprcScroll, LPCRECT lprcClip, HRGN hrgnUpdate,
                                LPRECT lprcUpdate, UINT fuScroll) = 0;
  virtual void TxSetCapture(BOOL fCapture) = 0;
  virtual void TxSetFocus() = 0;
  virtual void TxSetCursor(HCURSOR hcur, BOOL fText) = 0;
  virtual BOOL TxScreenToClient(LPPOINT lppt) = 0;
  virtual BOOL TxClientToScreen(LPPOINT lppt) = 0;
  // The state stored in *plOldState is kept by the caller and given back to TxDeactivate as
  // lNewState, which restores what was active before.
  virtual HRESULT TxActivate(LONG* plOldState) = 0;
  virtual HRESULT TxDeactivate(LONG lNewState) = 0;
  virtual HRESULT TxGetClientRect(LPRECT prc) = 0;
  virtual HRESULT TxGetViewInset(LPRECT prc) = 0;
  // The caller receives a pointer to a read-only structure, not a copy, so the host must keep that
  // structure alive after returning. TxGetParaFormat works the same way.
  virtual HRESULT TxGetCharFormat(const CHARFORMATW** ppCF) = 0;
  virtual HRESULT TxGetParaFormat(const PARAFORMAT** ppPF) = 0;
  virtual COLORREF TxGetSysColor(int nIndex) = 0;
  virtual HRESULT TxGetBackStyle(TXTBACKSTYLE* pstyle) = 0;
  virtual HRESULT TxGetMaxLength(DWORD* plength) = 0;
  virtual HRESULT TxGetScrollBars(DWORD* pdwScrollBar) = 0;
  virtual HRESULT TxGetPasswordChar(TCHAR* pch) = 0;
  virtual HRESULT TxGetAcceleratorPos(LONG* pcp) = 0;
  virtual HRESULT TxGetExtent(LPSIZEL lpExtent) = 0;
  virtual HRESULT OnTxCharFormatChange(const CHARFORMATW* pCF) = 0;
  virtual HRESULT OnTxParaFormatChange(const PARAFORMAT* pPF) = 0;
  virtual HRESULT TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) = 0;
  virtual HRESULT TxNotify(DWORD iNotify, void* pv) = 0;
  virtual HIMC TxImmGetContext() = 0;
  virtual void TxImmReleaseContext(HIMC himc) = 0;
  virtual HRESULT TxGetSelectionBarWidth(LONG* lSelBarWidth) = 0;

 protected:
  ~ITextHost() = default;
};

inline const IID IID_ITextServices = {0x8D33F740, 0xCF58, 0x11CE, {0xA8, 0x9D, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};
inline const IID IID_ITextHost = {0xC5BDD8D0, 0xD26E, 0x11CE, {0xA8, 0x9E, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};

// Exported by "riched20.dll"; found with GetProcAddress.
typedef HRESULT(STDMETHODCALLTYPE* PCreateTextServices)(IUnknown* punkOuter, ITextHost* pITextHost,
                                                         IUnknown** ppUnk);
// A null punkOuter makes a standalone object; otherwise the new object is aggregated into
// punkOuter. The result is a plain IUnknown, from which the caller gets the text interface by
// QueryInterface with IID_ITextServices.
extern "C" HRESULT STDMETHODCALLTYPE CreateTextServices(IUnknown* punkOuter, ITextHost* pITextHost,
                                                        IUnknown** ppUnk);

#endif
