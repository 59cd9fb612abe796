// The text-entry field: a window that hosts the system's windowless text object. It gives the
// object its rectangle, formats and style bits, paints it into the render target, hands it
// keyboard, mouse, focus, timer and scroll traffic, and turns its notifications into events.
#pragma once

#include <windows.h>
#include <imm.h>
#include <richedit.h>
#include <textserv.h>

#include <pugixml.hpp>

#include "control/RichEditEvents.h"
#include "control/SPanel.h"

namespace LOOM {

class STextHost;
class SRicheditDropTarget;

// The style bit of a field that takes digits only; the text object sees it as
// ES_DISABLENOSCROLL.
constexpr DWORD ES_NUMBER_FIELD = 0x2000;

// Commands of the field's context menu.
enum : UINT { kEditMenuCut = 1, kEditMenuCopy = 2, kEditMenuPaste = 3, kEditMenuDelete = 4, kEditMenuSelectAll = 5 };

class SRichEdit : public SPanel {
    friend class STextHost;

public:
    static const wchar_t* StaticClassTag() { return L"richedit"; }

    SRichEdit();
    ~SRichEdit() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"richedit"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    HRESULT OnUnhandledAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    // The plain text, never translated; a password field gives its real text.
    TStringT<wchar_t> GetWindowText(BOOL raw = FALSE) const override;
    void SetWindowText(const wchar_t* text) override;
    BOOL UpdateCursor(POINT point) override;
    UINT GetWantedKeys() override;
    using SWindow::MeasureDesiredSize;
    SIZE MeasureDesiredSize(const RECT* container) override;
    void ApplyScale(int scale) override;
    BOOL OnScroll(BOOL vertical, UINT code, int position) override;

    // Hands a text-object notification to the subscribers; answers what they left.
    virtual HRESULT OnTxNotify(DWORD code, void* data);
    // Fills the document with a copy of the edit context menu; FALSE when there is none.
    virtual BOOL GetEditMenuTemplate(pugi::xml_document& copy);

    int GetWindowTextLength();
    BOOL SetReadOnly(BOOL readOnly);
    // Returns the previous colour.
    COLORREF SetDefaultTextColor(COLORREF colour);
    // The text object, null before creation and after destruction.
    ITextServices* GetTextServices() const;
    LRESULT SendTextMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    DWORD GetEditStyle() const { return editStyle_; }
    DWORD GetMaxLength() const { return maxLength_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL OnUnhandledMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Flag word.
    enum : DWORD {
        kFlagAutoWordSel = 1u << 0,
        kFlagWordWrap = 1u << 1,
        kFlagRich = 1u << 2,
        kFlagSaveSelection = 1u << 3,
        kFlagTransparent = 1u << 4,
        kFlagVertical = 1u << 5,
        kFlagAllowBeep = 1u << 6,
        kFlagWantTab = 1u << 7,
        kFlagVCenter = 1u << 8,
        kFlagScrollPending = 1u << 9,
        kFlagEnableDragDrop = 1u << 10,
        kFlagAutoSel = 1u << 11,
        kFlagNotifyChange = 1u << 12,
    };
    // What the attribute helpers answer for a name that is not theirs.
    static constexpr HRESULT kNotMine = static_cast<HRESULT>(0x80004001L);
    HRESULT ApplyFieldAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading);
    HRESULT ApplyStyleBitAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading);
    BOOL HasFlag(DWORD flag) const { return (flags_ & flag) != 0; }
    void SetFlag(DWORD flag, BOOL on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
    BOOL HasTextServices() const;
    // The pixel insets at the window's scale, as the last size calculation made them.
    RECT ScaledInsets() const;

    // Messages (SRichEditInput.cpp).
    LRESULT OnCreate();
    void OnDestroy();
    void OnNcCalcSize();
    void OnPaint(IRenderTarget* target);
    void OnSetFocus();
    void OnKillFocus();
    BOOL OnKeyDown(WPARAM key, LPARAM flags);
    BOOL OnChar(WPARAM ch, LPARAM flags);
    void OnLButtonDown(WPARAM flags, LPARAM point);
    void OnLButtonUp(WPARAM flags, LPARAM point);
    void OnRButtonDown(POINT point);
    LRESULT OnSetText(const wchar_t* text);
    void OnTimer2(UINT id);
    void ShowContextMenu(POINT point);

    // Formats (SRichEditFormat.cpp).
    void InitDefaultCharFormat(IFont* font);
    void InitDefaultParaFormat();
    LRESULT OnSetCharFormat(WPARAM flags, const CHARFORMATW* format);
    LRESULT OnSetParaFormat(const PARAFORMAT* format);
    void OnSetFont(IFont* font);
    LRESULT OnExLimitText(LPARAM limit);
    void LoadRtf(const TStringT<wchar_t>& source);
    void ApplyAlignment(const TStringT<wchar_t>& value, BOOL loading);
    void ApplyNotifyChange(BOOL on, BOOL loading);
    void UpdateDropTarget();

    CHARFORMAT2W cfDef_{};
    PARAFORMAT2 pfDef_{};
    DWORD maxLength_ = 0x7FFF;
    wchar_t passwordChar_ = L'*';
    LONG accelPos_ = -1;
    SIZEL extentHimetric_{0, 0};
    RECT insetHimetric_{0, 0, 0, 0};
    RECT insetPixels_{0, 0, 0, 0};
    int fontHeight_ = 0;
    DWORD editStyle_ = ES_AUTOHSCROLL;
    DWORD flags_ = kFlagAutoWordSel | kFlagRich | kFlagSaveSelection | kFlagVCenter;
    TStringT<wchar_t> rtfSource_;
    SRefPtr<STextHost> textHost_;
    HIMC savedImc_ = nullptr;
    SRefPtr<SRicheditDropTarget> dropTarget_;  // registered with the container
    // The text is being written into the text object by the field itself.
    int settingText_ = 0;
};

}  // namespace LOOM
