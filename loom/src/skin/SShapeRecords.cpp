#include "SShapeRecords.h"

#include <cwchar>

#include "ReadAttrValue.h"
#include "SplitString.h"

namespace LOOM {

HRESULT SShapeSize::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (_wcsicmp(name, L"width") == 0) return ReadLength(value, width);
    if (_wcsicmp(name, L"height") == 0) return ReadLength(value, height);
    return OnUnhandledAttribute(name, value, loading);
}

HRESULT SCornerSize::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (_wcsicmp(name, L"radiusX") == 0) return ReadLength(value, radiusX);
    if (_wcsicmp(name, L"radiusY") == 0) return ReadLength(value, radiusY);
    if (_wcsicmp(name, L"radius") != 0) return OnUnhandledAttribute(name, value, loading);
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
    static const AttrKeyword kStyles[] = {{L"solid", 0}, {L"dash", 1}, {L"dashDot", 3}, {L"dashDotDot", 4}};
    if (_wcsicmp(name, L"width") == 0) return ReadLength(value, width);
    if (_wcsicmp(name, L"color") == 0) return ReadAttrColor(value, color);
    if (_wcsicmp(name, L"style") == 0) return ReadKeyword(value, kStyles, style);
    return OnUnhandledAttribute(name, value, loading);
}

HRESULT SGradient::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    static const AttrKeyword kKinds[] = {{L"linear", 0}, {L"radial", 1}, {L"sweep", 2}};
    if (_wcsicmp(name, L"type") == 0) return ReadKeyword(value, kKinds, kind);
    if (_wcsicmp(name, L"angle") == 0) return ReadAttrFloat(value, angle);
    if (_wcsicmp(name, L"centerX") == 0) return ReadAttrFloat(value, centerX);
    if (_wcsicmp(name, L"centerY") == 0) return ReadAttrFloat(value, centerY);
    if (_wcsicmp(name, L"startColor") == 0) return ReadAttrColor(value, startColor);
    if (_wcsicmp(name, L"centerColor") == 0) return ReadAttrColor(value, centerColor);
    if (_wcsicmp(name, L"endColor") == 0) return ReadAttrColor(value, endColor);
    if (_wcsicmp(name, L"radius") == 0) return ReadLength(value, radius);
    return OnUnhandledAttribute(name, value, loading);
}

HRESULT SShapeRing::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (_wcsicmp(name, L"startAngle") == 0) return ReadAttrFloat(value, startAngle);
    if (_wcsicmp(name, L"sweepAngle") == 0) return ReadAttrFloat(value, sweepAngle);
    return OnUnhandledAttribute(name, value, loading);
}

}  // namespace LOOM
