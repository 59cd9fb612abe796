// Reading of the attribute values of layouts and skins. Text that is not a value of the
// expected kind is refused (the attribute keeps its value) rather than taken as 0, so that a
// typo in a layout shows up as an error instead of a silently wrong size.
#pragma once

#include <windows.h>

#include "SLayoutSize.h"

namespace LOOM {

// Sizes above this many pixels (or units) are refused: larger ones are no real screen size
// and would overflow the layout arithmetic.
constexpr float kMaxLayoutDimension = 0x7FFFFF;

// True and the size for a number with an optional unit (px, dp, dip, sp) or a "@dim/"
// reference; false, out untouched, for anything else. Negative values are read as they
// stand; callers decide whether they accept them.
bool ReadDimension(const wchar_t* text, SLayoutSize& out);

// A length: a dimension of 0 or more; E_INVALIDARG otherwise.
HRESULT ReadLength(const wchar_t* text, SLayoutSize& out);

// A keyword of a table, compared exactly: its value; E_FAIL for any other text.
struct AttrKeyword {
    const wchar_t* word;
    int value;
};
HRESULT ReadKeyword(const wchar_t* text, const AttrKeyword* keywords, size_t count, int& out);
template <size_t N>
HRESULT ReadKeyword(const wchar_t* text, const AttrKeyword (&keywords)[N], int& out) {
    return ReadKeyword(text, keywords, N, out);
}

// An integer in decimal or "0x" hexadecimal within [low, high]; E_INVALIDARG otherwise.
HRESULT ReadAttrInt(const wchar_t* text, int low, int high, int& out);

// A float read with "%f": E_FAIL when none can be read, E_INVALIDARG when it is not finite.
HRESULT ReadAttrFloat(const wchar_t* text, float& out);

// A colour through the named colours: E_FAIL for an empty text, else the resolved colour
// (0xFFFFFF, "no colour", for text that is none).
HRESULT ReadAttrColor(const wchar_t* text, COLORREF& out);

}  // namespace LOOM
