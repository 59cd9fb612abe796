// The attributes of a host window's root element: its sizes and borders, its window type and
// flags, the native styles, the title (translated in the attributes' own context) and icons.
#pragma once

#include <windows.h>

#include "IObjRef.h"
#include "SLayoutSize.h"
#include "SObjectImpl.h"
#include "STranslatedText.h"
#include "TStringT.h"

namespace LOOM {

class SHostWndAttr : public SObjectImpl<IObject>, public ITrCtxProvider {
public:
    // Flag bits.
    enum : DWORD {
        kAlphaMask = 0xFF,
        kTypeShift = 8,
        kTypeMask = 0xFF00,
        kResizable = 1u << 16,
        kAppWnd = 1u << 17,
        kToolWindow = 1u << 18,
        kTranslucent = 1u << 19,  // WS_EX_LAYERED's value
        kAllowSpy = 1u << 20,
        kSendWheel2Hover = 1u << 21,
    };
    enum WndType { kTypeUndefine = 0, kTypeAppMain = 1, kTypeNormal = 2 };

    SHostWndAttr();
    ~SHostWndAttr() override;

    SHostWndAttr(const SHostWndAttr&) = delete;
    SHostWndAttr& operator=(const SHostWndAttr&) = delete;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"SHostWndAttr"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    const wchar_t* GetTranslationContext() const override { return trCtx_; }

    // Back to the defaults of a new set-up; sizes, context and title stay.
    void Init();

    BOOL IsResizable() const { return (flags_ & kResizable) != 0; }
    BOOL IsAppWnd() const { return (flags_ & kAppWnd) != 0; }
    BOOL IsToolWindow() const { return (flags_ & kToolWindow) != 0; }
    BOOL IsTranslucent() const { return (flags_ & kTranslucent) != 0; }
    BOOL IsAllowSpy() const { return (flags_ & kAllowSpy) != 0; }
    BOOL IsSendWheel2Hover() const { return (flags_ & kSendWheel2Hover) != 0; }
    BYTE GetAlpha() const { return static_cast<BYTE>(flags_ & kAlphaMask); }
    int GetWndType() const { return static_cast<int>((flags_ & kTypeMask) >> kTypeShift); }
    DWORD GetFlags() const { return flags_; }

    // Borders in pixels at a scale.
    RECT GetMargin(int scale) const { return ToPixels(margin_, scale); }
    RECT GetMaxInset(int scale) const { return ToPixels(maxInset_, scale); }
    SIZE GetMinSize(int scale) const { return SIZE{minSize_[0].ToPixels(scale), minSize_[1].ToPixels(scale)}; }
    const SLayoutSize& GetWidth() const { return width_; }
    const SLayoutSize& GetHeight() const { return height_; }
    void SetWidth(const SLayoutSize& size) { width_ = size; }
    void SetHeight(const SLayoutSize& size) { height_ = size; }
    // A window sized to its content has no resize border along that axis.
    void ClearHorizontalMargins() { margin_[0] = margin_[2] = SLayoutSize(); }
    void ClearVerticalMargins() { margin_[1] = margin_[3] = SLayoutSize(); }

    DWORD GetWndStyle() const { return wndStyle_; }
    DWORD GetWndStyleEx() const { return wndStyleEx_; }
    TStringT<wchar_t> GetTitle(BOOL raw = FALSE) const { return title_.GetText(raw); }
    void RetranslateTitle() { title_.Retranslate(); }
    HICON GetSmallIcon() const { return smallIcon_; }
    HICON GetBigIcon() const { return bigIcon_; }

private:
    static RECT ToPixels(const SLayoutSize (&sizes)[4], int scale);
    // The pieces of a comma-separated list of dimensions; FALSE when there are not exactly n.
    static BOOL ParseDimensions(const TStringT<wchar_t>& value, SLayoutSize* out, int n);
    void SetFlag(DWORD bit, const TStringT<wchar_t>& value);
    void ReplaceIcon(HICON& slot, HICON icon);

    SLayoutSize margin_[4];
    SLayoutSize minSize_[2];
    SLayoutSize width_;
    SLayoutSize height_;
    SLayoutSize maxInset_[4];
    DWORD flags_ = 0;
    DWORD wndStyle_ = 0;
    DWORD wndStyleEx_ = 0;
    TStringT<wchar_t> trCtx_;
    STranslatedText title_;
    HICON smallIcon_ = nullptr;
    HICON bigIcon_ = nullptr;
};

}  // namespace LOOM
