/*
 * Turns attribute names and values into style fields and answers what drawing code asks of them.
 * ApplyAttribute stores each value, and the getters combine them, falling back to the normal state
 * where a state has no font or colour of its own. Margins and padding keep their units and become
 * pixels only when read, through scale_; fonts are built for a scale, so SetScale has to rebuild
 * them.
 */
#include "SwndStyle.h"

#include <shlwapi.h>

#include "SNamedValueResolve.h"
#include "SplitString.h"

namespace LOOM {

namespace {

// Reads decimal or hexadecimal text, "0x10" giving 16; text that is no number gives 0.
int ReadInteger(const wchar_t* value) {
    int number = 0;
    StrToIntExW(value, STIF_SUPPORT_HEX, &number);
    return number;
}

// "font", "fontHover", ...: the state index, -1 for another name.
int StateOf(const TStringT<wchar_t>& name, const wchar_t* const (&names)[4]) {
    for (int i = 0; i < 4; ++i) {
        if (AttributeNameIs(name, names[i])) return i;
    }
    return -1;
}

}  // namespace

SwndStyle::SwndStyle() : cursor_(L"arrow") {
    // 0xFFFFFF marks a colour as not set; GetTextColor and GetStates test for it.
    for (COLORREF& colour : textColor_) colour = 0xFFFFFF;
}

HRESULT SwndStyle::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    static const wchar_t* const kFonts[4] = {L"font", L"fontHover", L"fontPush", L"fontDisable"};
    static const wchar_t* const kColours[4] = {L"colorText", L"colorTextHover", L"colorTextPush", L"colorTextDisable"};
    auto is = [&name](const wchar_t* attribute) { return AttributeNameIs(name, attribute); };
    // Margin and padding changes answer S_OK once loading is over, but S_FALSE during it.
    HRESULT sized = loading ? S_FALSE : S_OK;
    HRESULT result;
    int state;
    if (is(L"textMode")) {
        textMode_ = static_cast<UINT>(ReadInteger(value));
        result = S_OK;
    } else if (is(L"align")) {
        // An unknown word fails here, keeps the old alignment and skips OnAttributeApplied.
        if (value == L"left") align_ = 0;
        else if (value == L"center") align_ = 256;
        else if (value == L"right") align_ = 512;
        else return E_FAIL;
        result = S_OK;
    } else if (is(L"valign")) {
        if (value == L"top") valign_ = 0;
        else if (value == L"middle") valign_ = 4096;
        else if (value == L"bottom") valign_ = 8192;
        else return E_FAIL;
        result = S_OK;
    } else if (is(L"colorBkgnd") || is(L"colorBorder")) {
        // The test comes before the assignment, so an empty value leaves the old colour in place.
        if (value.IsEmpty()) return E_FAIL;
        (is(L"colorBkgnd") ? bkgndColor_ : borderColor_) = ResolveColorValue(value);
        result = S_OK;
    } else if ((state = StateOf(name, kFonts)) >= 0) {
        font_[state].Set(value, scale_);
        result = S_OK;
    } else if ((state = StateOf(name, kColours)) >= 0) {
        if (value.IsEmpty()) return E_FAIL;
        textColor_[state] = ResolveColorValue(value);
        result = S_OK;
    } else if (is(L"margin-x") || is(L"margin-y")) {
        SLayoutSize size = ResolveDimensionValue(value);
        int first = is(L"margin-x") ? 0 : 1;
        // The sides are stored in RECT order, left, top, right, bottom, so margin-x fills 0 and 2
        // and margin-y fills 1 and 3.
        margin_[first] = margin_[first + 2] = size;
        result = sized;
    } else if (is(L"margin")) {
        result = SetSides(margin_, value, loading);
    } else if (is(L"inset") || is(L"padding")) {
        result = SetSides(padding_, value, loading);
    } else if (is(L"cursor")) {
        cursor_ = ResolveStringValue(value);
        result = S_FALSE;
    } else if (is(L"dotted") || is(L"trackMouseEvent") || is(L"bkgndBlend")) {
        DWORD bit = is(L"dotted") ? kDotted : is(L"trackMouseEvent") ? kTrackMouseEvent : kBkgndBlend;
        // Only the lowest bit of the number counts: "1" sets the flag, "0" clears it, and the
        // other flags keep their values.
        flags_ = (ReadInteger(value) & 1) ? flags_ | bit : flags_ & ~bit;
        result = bit == kBkgndBlend ? S_OK : S_FALSE;
    } else if (is(L"alpha")) {
        alpha_ = static_cast<BYTE>(ReadInteger(value));
        result = S_OK;
    } else if (is(L"sepSpace")) {
        sepSpace_ = static_cast<BYTE>(ReadInteger(value));
        result = S_OK;
    } else {
        return E_NOTIMPL;
    }
    return OnAttributeApplied(name, value, loading, result);
}

// One value serves all sides; "5,10" gives 5 to left and right and 10 to top and bottom; four
// values go left, top, right, bottom. Any other count leaves the sides as they were. Empty pieces
// do not count, since SplitStringByChar drops them.
HRESULT SwndStyle::SetSides(SLayoutSize (&sides)[4], const TStringT<wchar_t>& value, BOOL loading) {
    SDynArray<TStringT<wchar_t>> pieces;
    int count = SplitStringByChar(value, L',', pieces);
    if (count == 1) {
        sides[0] = sides[1] = sides[2] = sides[3] = ResolveDimensionValue(pieces[0]);
    } else if (count == 2) {
        sides[0] = sides[2] = ResolveDimensionValue(pieces[0]);
        sides[1] = sides[3] = ResolveDimensionValue(pieces[1]);
    } else if (count == 4) {
        for (int i = 0; i < 4; ++i) sides[i] = ResolveDimensionValue(pieces[i]);
    }
    return loading ? S_FALSE : S_OK;
}

RECT SwndStyle::ToPixels(const SLayoutSize (&sides)[4]) const {
    return RECT{sides[0].ToPixels(scale_), sides[1].ToPixels(scale_), sides[2].ToPixels(scale_),
                sides[3].ToPixels(scale_)};
}

RECT SwndStyle::GetMarginRect() const { return ToPixels(margin_); }

RECT SwndStyle::GetPadding() const { return ToPixels(padding_); }

UINT SwndStyle::GetTextFormat() const {
    // An explicit text mode replaces everything derived below: alignment, vertical alignment and
    // the ellipsis.
    if (textMode_) return textMode_;
    UINT format = align_ == 256 ? DT_CENTER : align_ == 512 ? DT_RIGHT : DT_LEFT;
    // DrawText honours DT_VCENTER and DT_BOTTOM only together with DT_SINGLELINE, so anything but
    // top alignment means a single line.
    if (valign_ == 4096) format |= DT_VCENTER | DT_SINGLELINE;
    else if (valign_ == 8192) format |= DT_BOTTOM | DT_SINGLELINE;
    if (flags_ & kDotted) format |= DT_END_ELLIPSIS;
    return format;
}

COLORREF SwndStyle::GetTextColor(int state) const {
    // An index out of range falls back to the normal colour just as an unset state does, so
    // callers need not check it.
    if (state < 0 || state >= kStateCount || textColor_[state] == 0xFFFFFF) return textColor_[kNormal];
    return textColor_[state];
}

IFont* SwndStyle::GetTextFont(int state) const {
    if (state < 0 || state >= kStateCount || !font_[state].Get()) return font_[kNormal].Get();
    return font_[state].Get();
}

// The normal state always counts, plus the larger number of extra fonts or extra colours. Colours
// for hover and push with a font for hover alone give 1 + 2 = 3.
int SwndStyle::GetStates() const {
    int fonts = 0, colours = 0;
    for (int state = kHover; state < kStateCount; ++state) {
        if (font_[state].Get()) ++fonts;
        if (textColor_[state] != 0xFFFFFF) ++colours;
    }
    return 1 + (fonts > colours ? fonts : colours);
}

void SwndStyle::SetScale(int scale) {
    scale_ = scale;
    // Margins and padding need no work here, because ToPixels reads scale_ each time.
    for (SScaledFont& font : font_) font.Rescale(scale);
}

}  // namespace LOOM
