#include "SShapeRecords.h"

#include <cwchar>

#include "ReadAttrValue.h"
#include "SplitString.h"

namespace LOOM {

namespace {

// Lengths of a shape are 0 or more.
HRESULT ReadLength(const wchar_t* text, SLayoutSize& out) {
    SLayoutSize size;
    if (!ReadDimension(text, size) || size.GetValue() < 0) return E_INVALIDARG;
    out = size;
    return S_OK;
}

struct Keyword {
    const wchar_t* word;
    int value;
};

HRESULT ReadKeyword(const wchar_t* text, const Keyword* keywords, size_t count, int& out) {
    for (size_t i = 0; i < count; ++i) {
        if (std::wcscmp(text, keywords[i].word) != 0) continue;
        out = keywords[i].value;
        return S_OK;
    }
    return E_FAIL;
}

}  // namespace

HRESULT SShapeSize::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (wcscasecmp(name, L"width") == 0) return ReadLength(value, width);
    if (wcscasecmp(name, L"height") == 0) return ReadLength(value, height);
    return OnUnhandledAttribute(name, value, loading);
}

HRESULT SCornerSize::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (wcscasecmp(name, L"radiusX") == 0) return ReadLength(value, radiusX);
    if (wcscasecmp(name, L"radiusY") == 0) return ReadLength(value, radiusY);
    if (wcscasecmp(name, L"radius") != 0) return OnUnhandledAttribute(name, value, loading);
    SDynArray<TStringT<wchar_t>> parts;
    int count = SplitStringByChar(value, L',', parts);
    if (count != 1 && count != 2) return E_INVALIDARG;
    SLayoutSize x, y;
    if (FAILED(ReadLength(parts[0], x)) || FAILED(ReadLength(parts[count - 1], y))) return E_INVALIDARG;
    radiusX = x;
    radiusY = y;
    return S_OK;
}

HRESULT SStroke::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    static const Keyword kStyles[] = {{L"solid", 0}, {L"dash", 1}, {L"dashDot", 3}, {L"dashDotDot", 4}};
    if (wcscasecmp(name, L"width") == 0) return ReadLength(value, width);
    if (wcscasecmp(name, L"color") == 0) return ReadAttrColor(value, color);
    if (wcscasecmp(name, L"style") == 0) return ReadKeyword(value, kStyles, 4, style);
    return OnUnhandledAttribute(name, value, loading);
}

HRESULT SGradient::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    static const Keyword kKinds[] = {{L"linear", 0}, {L"radial", 1}, {L"sweep", 2}};
    if (wcscasecmp(name, L"type") == 0) return ReadKeyword(value, kKinds, 3, kind);
    if (wcscasecmp(name, L"angle") == 0) return ReadAttrFloat(value, angle);
    if (wcscasecmp(name, L"centerX") == 0) return ReadAttrFloat(value, centerX);
    if (wcscasecmp(name, L"centerY") == 0) return ReadAttrFloat(value, centerY);
    if (wcscasecmp(name, L"startColor") == 0) return ReadAttrColor(value, startColor);
    if (wcscasecmp(name, L"centerColor") == 0) return ReadAttrColor(value, centerColor);
    if (wcscasecmp(name, L"endColor") == 0) return ReadAttrColor(value, endColor);
    if (wcscasecmp(name, L"radius") == 0) return ReadLength(value, radius);
    return OnUnhandledAttribute(name, value, loading);
}

HRESULT SShapeRing::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (wcscasecmp(name, L"startAngle") == 0) return ReadAttrFloat(value, startAngle);
    if (wcscasecmp(name, L"sweepAngle") == 0) return ReadAttrFloat(value, sweepAngle);
    return OnUnhandledAttribute(name, value, loading);
}

}  // namespace LOOM
