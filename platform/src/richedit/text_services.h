// The text services object: plain text with one character and one paragraph format, laid
// out with pango, edited by keyboard, mouse and messages, drawn into the host's device
// context. The host is not referenced: it owns this object, not the other way round.
#pragma once

#include <textserv.h>

#include <string>
#include <vector>

#include "text_layout.h"
#include "undo_log.h"

namespace platform_richedit {

class TextServices final : public ITextServices {
public:
    explicit TextServices(ITextHost* host);
    ~TextServices();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) override;
    HRESULT TxDraw(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                   HDC hicTargetDev, LPCRECTL lprcBounds, LPCRECTL lprcWBounds, LPRECT lprcUpdate,
                   BOOL(CALLBACK* pfnContinue)(DWORD), DWORD dwContinue, LONG lViewId) override;
    HRESULT TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) override;
    HRESULT TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) override;
    HRESULT OnTxSetCursor(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                          HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y) override;
    HRESULT TxQueryHitPoint(DWORD dwDrawAspect, LONG lindex, void* pvAspect, DVTARGETDEVICE* ptd, HDC hdcDraw,
                            HDC hicTargetDev, LPCRECT lprcClient, INT x, INT y, DWORD* pHitResult) override;
    HRESULT OnTxInPlaceActivate(LPCRECT prcClient) override;
    HRESULT OnTxInPlaceDeactivate() override;
    HRESULT OnTxUIActivate() override;
    HRESULT OnTxUIDeactivate() override;
    HRESULT TxGetText(BSTR* pbstrText) override;
    HRESULT TxSetText(LPCWSTR pszText) override;
    HRESULT TxGetCurTargetX(LONG* x) override;
    HRESULT TxGetBaseLinePos(LONG* pBaseLinePos) override;
    HRESULT TxGetNaturalSize(DWORD dwAspect, HDC hdcDraw, HDC hicTargetDev, DVTARGETDEVICE* ptd, DWORD dwMode,
                             const SIZEL* psizelExtent, LONG* pwidth, LONG* pheight) override;
    HRESULT TxGetDropTarget(IDropTarget** ppDropTarget) override;
    HRESULT OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) override;
    HRESULT TxGetCachedSize(DWORD* pdwWidth, DWORD* pdwHeight) override;

private:
    // Where a change comes from: it decides the limit, undo and read-only checks.
    enum class Source { Typing, Edit, Program };

    // Host state (text_services.cpp).
    void ReadHostState();
    void ReadCharFormat();
    void ReadParaFormat();
    bool RebuildFont();
    bool Has(DWORD bit) const { return (propertyBits_ & bit) != 0; }
    void Notify(DWORD code);
    void FlushNotifications();

    // Editing (text_edit.cpp).
    std::u16string Normalise(const std::u16string& text) const;
    bool Replace(size_t from, size_t to, std::u16string insert, Source source);
    void SetAllText(const std::u16string& text);
    void Select(size_t anchor, size_t caret);
    size_t SelMin() const { return anchor_ < caret_ ? anchor_ : caret_; }
    size_t SelMax() const { return anchor_ < caret_ ? caret_ : anchor_; }
    bool HasSelection() const { return anchor_ != caret_; }
    std::wstring WideText(size_t from, size_t to, bool crlf) const;
    bool Copy();
    bool Cut();
    bool Paste();
    bool Undo(bool redo);
    LRESULT StreamIn(WPARAM format, EDITSTREAM* stream);

    // Keyboard and mouse (text_input.cpp).
    bool OnKeyDown(WPARAM key);
    bool OnChar(WPARAM ch);
    bool OnMouse(UINT msg, WPARAM wparam, LPARAM lparam);
    void MoveCaret(size_t pos, bool extend);

    // View (text_view.cpp).
    RECT ViewRect() const;
    void EnsureLayout();
    POINT Origin();
    size_t HitClient(int x, int y);
    void ScrollCaretIntoView();
    void UpdateCaret();
    void UpdateScrollBars();
    void Invalidate();
    void Changed();  // the text or the format changed: lay out again, scroll, caret, redraw
    bool OnScroll(bool vertical, WPARAM wparam);
    int LogPixels(bool vertical);

    ITextHost* host_;
    ULONG refs_ = 1;

    std::u16string text_;
    size_t anchor_ = 0;
    size_t caret_ = 0;
    char16_t pendingHigh_ = 0;  // first half of a character typed as a surrogate pair

    DWORD propertyBits_ = 0;
    DWORD scrollBars_ = 0;
    DWORD maxLength_ = 32767;
    char16_t passwordChar_ = u'*';
    DWORD eventMask_ = 0;
    DWORD langOptions_ = IMF_AUTOFONT | IMF_DUALFONT;
    bool modified_ = false;
    bool active_ = false;   // in-place active
    bool focused_ = false;  // has the keyboard focus
    bool mouseDown_ = false;

    CHARFORMAT2W charFormat_{};
    PARAFORMAT2 paraFormat_{};
    HFONT font_ = nullptr;

    TextLayout layout_;
    bool layoutDirty_ = true;
    int layoutWidth_ = -2;  // the wrap width the layout was made for
    int scrollX_ = 0;
    int scrollY_ = 0;
    int targetX_ = -1;  // layout x that up and down keep to
    int caretHeight_ = 0;
    LONG shownRange_[2][2] = {{-1, -1}, {-1, -1}};
    LONG shownPos_[2] = {-1, -1};

    UndoLog undo_;
    std::vector<DWORD> pending_;  // notifications not sent yet
};

}  // namespace platform_richedit
