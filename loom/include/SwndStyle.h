// A window's style: text alignment, text colours and fonts of the four visual states,
// background and border colours, margin and padding, cursor, alpha and drawing flags,
// configured by the attributes the window passes on.
#pragma once

#include <windows.h>

#include "SLayoutSize.h"
#include "SObjectImpl.h"
#include "SScaledFont.h"

namespace LOOM {

class SwndStyle : public SObjectImpl<IObject> {
    LOOM_CLASS_NAME(SwndStyle, SObjectImpl<IObject>, L"style", kObjectKindNone)

public:
    // State indexes of the colours and fonts.
    enum { kNormal = 0, kHover = 1, kPushed = 2, kDisabled = 3, kStateCount = 4 };

    SwndStyle();

    // Unknown names give E_NOTIMPL, so that the window can offer them elsewhere.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    RECT GetMarginRect() const;
    RECT GetPadding() const;
    UINT GetTextFormat() const;
    // The state's colour, or the normal one when the state has none.
    COLORREF GetTextColor(int state) const;
    // The state's font, or the normal one when the state has none.
    IFont* GetTextFont(int state) const;
    // 1 when the text looks the same in every state.
    int GetStates() const;
    void SetScale(int scale);
    int GetScale() const { return scale_; }

    COLORREF GetBkgndColor() const { return bkgndColor_; }
    COLORREF GetBorderColor() const { return borderColor_; }
    const TStringT<wchar_t>& GetCursorName() const { return cursor_; }
    BYTE GetAlpha() const { return alpha_; }
    void SetAlpha(BYTE alpha) { alpha_ = alpha; }
    BYTE GetSepSpace() const { return sepSpace_; }
    BOOL IsDotted() const { return (flags_ & kDotted) != 0; }
    BOOL IsTrackMouseEvent() const { return (flags_ & kTrackMouseEvent) != 0; }
    void SetTrackMouseEvent(BOOL track) { flags_ = track ? flags_ | kTrackMouseEvent : flags_ & ~kTrackMouseEvent; }
    BOOL IsBkgndBlend() const { return (flags_ & kBkgndBlend) != 0; }

private:
    enum : DWORD { kDotted = 0x1, kTrackMouseEvent = 0x2, kBkgndBlend = 0x4 };

    HRESULT SetSides(SLayoutSize (&sides)[4], const TStringT<wchar_t>& value, BOOL loading);
    RECT ToPixels(const SLayoutSize (&sides)[4]) const;

    COLORREF bkgndColor_ = 0xFFFFFF;
    COLORREF borderColor_ = 0xFFFFFF;
    TStringT<wchar_t> cursor_;
    BYTE alpha_ = 255;
    BYTE sepSpace_ = 5;
    DWORD flags_ = kBkgndBlend;
    SLayoutSize margin_[4];
    SLayoutSize padding_[4];
    UINT textMode_ = 0;
    int align_ = 256;
    int valign_ = 4096;
    COLORREF textColor_[kStateCount];
    SScaledFont font_[kStateCount];
    int scale_ = 100;
};

}  // namespace LOOM
