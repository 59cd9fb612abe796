/*
 * Turns name and value text into the settings of a host window: sizes, window styles, icons, title
 * and a word of packed flags. ApplyAttribute matches the name, converts the value with the small
 * parsers here and stores the result. It then reports through OnAttributeApplied, or hands an
 * unknown name to OnUnhandledAttribute. On and off switches, the window type and the alpha value
 * share flags_, so a write to one field has to mask out its own bits and leave the rest alone. The
 * two icon slots own their handles and are emptied through ReplaceIcon.
 */
#include "SHostWndAttr.h"

#include <shlwapi.h>

#include <cwctype>

#include "SDynArray.h"
#include "SNamedValueResolve.h"
#include "SResProviderMgr.h"
#include "SplitString.h"

namespace LOOM {

namespace {

// Text that is not a number leaves n at 0, so a bad value reads as 0 and is not reported.
// Hexadecimal needs its prefix: "0x10" gives 16.
int ReadInt(const TStringT<wchar_t>& value) {
    int n = 0;
    StrToIntExW(value, STIF_SUPPORT_HEX, &n);
    return n;
}

// Folds the case of name alone, so the literal passed as lower must already be lower case. Both
// strings must end together: "widths" does not match "width".
BOOL NameIs(const TStringT<wchar_t>& name, const wchar_t* lower) {
    const wchar_t* p = name;
    for (; *p && *lower; ++p, ++lower) {
        if (static_cast<wchar_t>(std::towlower(*p)) != *lower) return FALSE;
    }
    return *p == 0 && *lower == 0;
}

HICON LoadIconByRef(const TStringT<wchar_t>& value) {
    SResProviderMgr* mgr = SResProviderMgr::GetSingletonPtr();
    return mgr ? mgr->LoadIconRef(ResolveStringValue(value)) : nullptr;
}

}  // namespace

SHostWndAttr::SHostWndAttr() : title_(this) { Init(); }

SHostWndAttr::~SHostWndAttr() {
    ReplaceIcon(smallIcon_, nullptr);
    ReplaceIcon(bigIcon_, nullptr);
}

BOOL SHostWndAttr::IsClassName(const wchar_t* name) const { return name && TStringT<wchar_t>(L"SHostWndAttr") == name; }

void SHostWndAttr::Init() {
    flags_ &= ~(kResizable | kAppWnd | kToolWindow | kTranslucent | kSendWheel2Hover | kTypeMask | kAlphaMask);
    flags_ |= kAllowSpy | 0xFF;
    wndStyle_ = 0;
    wndStyleEx_ = 0;
    ReplaceIcon(smallIcon_, nullptr);
    ReplaceIcon(bigIcon_, nullptr);
}

// The four sizes are taken in the order left, top, right, bottom.
RECT SHostWndAttr::ToPixels(const SLayoutSize (&sizes)[4], int scale) {
    return RECT{sizes[0].ToPixels(scale), sizes[1].ToPixels(scale), sizes[2].ToPixels(scale), sizes[3].ToPixels(scale)};
}

// Writes to out after the count of pieces has matched, so a wrong count changes nothing: "4,4,4"
// for four sizes splits into 3 pieces and fails.
BOOL SHostWndAttr::ParseDimensions(const TStringT<wchar_t>& value, SLayoutSize* out, int n) {
    SDynArray<TStringT<wchar_t>> pieces;
    if (SplitStringByChar(value, L',', pieces) != n) return FALSE;
    for (int i = 0; i < n; ++i) out[i] = ResolveDimensionValue(pieces[i]);
    return TRUE;
}

// Looks at the lowest bit alone: "1" and "3" set the flag, while "0", "2" and unreadable text such
// as "true" clear it.
void SHostWndAttr::SetFlag(DWORD bit, const TStringT<wchar_t>& value) {
    if (ReadInt(value) & 1) {
        flags_ |= bit;
    } else {
        flags_ &= ~bit;
    }
}

// The slot owns its icon, so the old handle is destroyed before it is overwritten; passing null
// just empties the slot.
void SHostWndAttr::ReplaceIcon(HICON& slot, HICON icon) {
    if (slot) DestroyIcon(slot);
    slot = icon;
}

HRESULT SHostWndAttr::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (NameIs(name, L"trctx")) {
        trCtx_ = value;
    } else if (NameIs(name, L"title")) {
        title_.SetText(ResolveStringValue(value));
    } else if (NameIs(name, L"maxinset")) {
        // Parsed into a local array first, so a malformed value returns an error with the old
        // insets intact.
        SLayoutSize sizes[4];
        if (!ParseDimensions(value, sizes, 4)) return E_INVALIDARG;
        for (int i = 0; i < 4; ++i) maxInset_[i] = sizes[i];
    } else if (NameIs(name, L"width")) {
        width_ = ResolveDimensionValue(value);
    } else if (NameIs(name, L"height")) {
        height_ = ResolveDimensionValue(value);
    } else if (NameIs(name, L"margin")) {
        SLayoutSize sizes[4];
        if (!ParseDimensions(value, sizes, 4)) return E_INVALIDARG;
        for (int i = 0; i < 4; ++i) margin_[i] = sizes[i];
    } else if (NameIs(name, L"minsize")) {
        SLayoutSize sizes[2];
        if (!ParseDimensions(value, sizes, 2)) return E_INVALIDARG;
        minSize_[0] = sizes[0];
        minSize_[1] = sizes[1];
    } else if (NameIs(name, L"wndstyle")) {
        wndStyle_ = static_cast<DWORD>(ReadInt(value));
    } else if (NameIs(name, L"wndstyleex")) {
        wndStyleEx_ = static_cast<DWORD>(ReadInt(value));
    } else if (NameIs(name, L"resizable")) {
        SetFlag(kResizable, value);
    } else if (NameIs(name, L"translucent")) {
        SetFlag(kTranslucent, value);
    } else if (NameIs(name, L"sendwheel2hover")) {
        SetFlag(kSendWheel2Hover, value);
    } else if (NameIs(name, L"appwnd")) {
        SetFlag(kAppWnd, value);
    } else if (NameIs(name, L"toolwindow")) {
        SetFlag(kToolWindow, value);
    } else if (NameIs(name, L"allowspy")) {
        SetFlag(kAllowSpy, value);
    } else if (NameIs(name, L"smallicon")) {
        // The old icon goes before the new one is loaded; if the load yields null, the slot stays
        // empty.
        ReplaceIcon(smallIcon_, nullptr);
        smallIcon_ = LoadIconByRef(value);
    } else if (NameIs(name, L"bigicon")) {
        ReplaceIcon(bigIcon_, nullptr);
        bigIcon_ = LoadIconByRef(value);
    } else if (NameIs(name, L"alpha")) {
        // The number is stored unshifted in the alpha bits. Higher bits are cut off by the mask,
        // not clamped, so they cannot spill into the other flags.
        flags_ = (flags_ & ~kAlphaMask) | (static_cast<DWORD>(ReadInt(value)) & kAlphaMask);
    } else if (NameIs(name, L"appmainwnd")) {
        // Writes the same type field as "wndtype", but as a raw number cut to 8 bits before the
        // shift.
        flags_ = (flags_ & ~kTypeMask) | ((static_cast<DWORD>(ReadInt(value)) & 0xFF) << kTypeShift);
    } else if (NameIs(name, L"wndtype")) {
        int type;
        if (value == L"undefine") {
            type = kTypeUndefine;
        } else if (value == L"appMain") {
            type = kTypeAppMain;
        } else if (value == L"normal") {
            type = kTypeNormal;
        } else {
            // An unknown word leaves before flags_ is touched, so the previous type stays.
            return E_FAIL;
        }
        flags_ = (flags_ & ~kTypeMask) | (static_cast<DWORD>(type) << kTypeShift);
    } else {
        return OnUnhandledAttribute(name, value, loading);
    }
    return OnAttributeApplied(name, value, loading, S_FALSE);
}

}  // namespace LOOM
