/*
 * Fills the records that describe a shape's size, corners, stroke, gradient and ring from skin
 * attributes. Names are matched without regard to case, the value goes to a reader for the field's
 * type, and that reader's result is returned. Names a record does not know go to
 * OnUnhandledAttribute.
 */
#include "SShapeRecords.h"

#include <cwchar>

#include "ReadAttrValue.h"
#include "SplitString.h"

namespace LOOM {

HRESULT SShapeSize::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (wcscasecmp(name, L"width") == 0) return ReadLength(value, width);
    if (wcscasecmp(name, L"height") == 0) return ReadLength(value, height);
    return OnUnhandledAttribute(name, value, loading);
}

HRESULT SCornerSize::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (wcscasecmp(name, L"radiusX") == 0) return ReadLength(value, radiusX);
    if (wcscasecmp(name, L"radiusY") == 0) return ReadLength(value, radiusY);
    if (wcscasecmp(name, L"radius") != 0) return OnUnhandledAttribute(name, value, loading);
    // One length sets both radii and two set them in turn: "4" gives 4 and 4, "4,8" gives 4 and 8.
    // With one part, parts[count - 1] is parts[0] again.
    SDynArray<TStringT<wchar_t>> parts;
    int count = SplitStringByChar(value, L',', parts);
    if (count != 1 && count != 2) return E_INVALIDARG;
    // Both lengths are read into locals first, so a bad second one leaves the record unchanged.
    SLayoutSize x, y;
    if (FAILED(ReadLength(parts[0], x)) || FAILED(ReadLength(parts[count - 1], y))) return E_INVALIDARG;
    radiusX = x;
    radiusY = y;
    return S_OK;
}

HRESULT SStroke::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    // The numbers equal GDI's PS_ pen styles, which is why 2, PS_DOT, is skipped: it has no
    // keyword here.
    static const AttrKeyword kStyles[] = {{L"solid", 0}, {L"dash", 1}, {L"dashDot", 3}, {L"dashDotDot", 4}};
    if (wcscasecmp(name, L"width") == 0) return ReadLength(value, width);
    if (wcscasecmp(name, L"color") == 0) return ReadAttrColor(value, color);
    if (wcscasecmp(name, L"style") == 0) return ReadKeyword(value, kStyles, style);
    return OnUnhandledAttribute(name, value, loading);
}

HRESULT SGradient::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    // These numbers are stored in kind, so code that tells gradients apart by it must agree with
    // this table.
    static const AttrKeyword kKinds[] = {{L"linear", 0}, {L"radial", 1}, {L"sweep", 2}};
    if (wcscasecmp(name, L"type") == 0) return ReadKeyword(value, kKinds, kind);
    if (wcscasecmp(name, L"angle") == 0) return ReadAttrFloat(value, angle);
    if (wcscasecmp(name, L"centerX") == 0) return ReadAttrFloat(value, centerX);
    if (wcscasecmp(name, L"centerY") == 0) return ReadAttrFloat(value, centerY);
    if (wcscasecmp(name, L"startColor") == 0) return ReadAttrColor(value, startColor);
    if (wcscasecmp(name, L"centerColor") == 0) return ReadAttrColor(value, centerColor);
    if (wcscasecmp(name, L"endColor") == 0) return ReadAttrColor(value, endColor);
    // The radius is read as a length, unlike the centre coordinates, which are plain floats.
    if (wcscasecmp(name, L"radius") == 0) return ReadLength(value, radius);
    return OnUnhandledAttribute(name, value, loading);
}

// The second angle is an extent from the first, not an end position: 90 and 180 describe an arc
// from 90 to 270.
HRESULT SShapeRing::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (wcscasecmp(name, L"startAngle") == 0) return ReadAttrFloat(value, startAngle);
    if (wcscasecmp(name, L"sweepAngle") == 0) return ReadAttrFloat(value, sweepAngle);
    return OnUnhandledAttribute(name, value, loading);
}

}  // namespace LOOM
