/*
 * Converts attribute text into dimensions, keywords, integers, floats and colours for the layout
 * classes. Each reader refuses null and writes its output only on success, so callers can pass a
 * live setting directly.
 */
#include "ReadAttrValue.h"

#include <shlwapi.h>

#include <cmath>
#include <cwchar>

#include "SNamedValueResolve.h"
#include "TStringT.h"

namespace LOOM {

namespace {

// Compares all of the remaining text, ignoring case: "10DP" has a unit, "10dpx" does not.
bool IsUnitSuffix(const wchar_t* text) {
    static const wchar_t* const kUnits[] = {L"", L"px", L"dp", L"dip", L"sp"};
    for (const wchar_t* unit : kUnits) {
        if (wcscasecmp(text, unit) == 0) return true;
    }
    return false;
}

}  // namespace

bool ReadDimension(const wchar_t* value, SLayoutSize& out) {
    if (!value) return false;
    TStringT<wchar_t> trimmed(value);
    trimmed.TrimBlank();
    const wchar_t* text = trimmed;
    SLayoutSize size;
    if (std::wcsncmp(text, L"@dim/", 5) == 0) {
        size = ResolveDimensionValue(text);
    } else {
        const wchar_t* end = nullptr;
        ReadLeadingNumber(text, &end);
        // Number and unit are checked first, so Parse only sees text of an accepted form.
        if (end == text || !IsUnitSuffix(end)) return false;
        size.Parse(text);
    }
    // Applies to resolved "@dim/" values as well as to literal ones.
    if (!std::isfinite(size.GetValue()) || std::fabs(size.GetValue()) > kMaxLayoutDimension) return false;
    out = size;
    return true;
}

HRESULT ReadLength(const wchar_t* text, SLayoutSize& out) {
    SLayoutSize size;
    if (!ReadDimension(text, size) || size.GetValue() < 0) return E_INVALIDARG;
    out = size;
    return S_OK;
}

HRESULT ReadKeyword(const wchar_t* text, const AttrKeyword* keywords, size_t count, int& out) {
    for (size_t i = 0; text && i < count; ++i) {
        if (std::wcscmp(text, keywords[i].word) != 0) continue;
        out = keywords[i].value;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT ReadAttrInt(const wchar_t* text, int low, int high, int& out) {
    int value = 0;
    // Both limits are inclusive, and hexadecimal is accepted: "0x10" reads as 16.
    if (!text || !StrToIntExW(text, STIF_SUPPORT_HEX, &value) || value < low || value > high) return E_INVALIDARG;
    out = value;
    return S_OK;
}

HRESULT ReadAttrFloat(const wchar_t* text, float& out) {
    float value = 0.0f;
    // Text after the number is ignored, so "1.5x" reads as 1.5.
    if (!text || std::swscanf(text, L"%f", &value) != 1) return E_FAIL;
    if (!std::isfinite(value)) return E_INVALIDARG;
    out = value;
    return S_OK;
}

HRESULT ReadAttrColor(const wchar_t* text, COLORREF& out) {
    if (!text || !*text) return E_FAIL;
    out = ResolveColorValue(text);
    return S_OK;
}

}  // namespace LOOM
