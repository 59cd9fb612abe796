// The parts of a shape skin, each read from a child element of the skin: its size, corner
// radii, stroke, gradient and ring angles. Scaled copies of the skin share them.
#pragma once

#include <windows.h>

#include "IObjRef.h"
#include "SLayoutSize.h"
#include "SObjectImpl.h"

namespace LOOM {

class SShapeRecord : public TObjRefImpl<IObjRef>, public SObjectImpl<IObject> {
public:
    // A record has no attributes beyond its own.
    HRESULT OnUnhandledAttribute(const TStringT<wchar_t>&, const TStringT<wchar_t>&, BOOL) override { return E_FAIL; }
};

class SShapeSize : public SShapeRecord {
    LOOM_CLASS_NAME(SShapeSize, SObjectImpl<IObject>, L"size", kObjectKindNone)
    // "width", "height".
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    SLayoutSize width, height;
};

class SCornerSize : public SShapeRecord {
    LOOM_CLASS_NAME(SCornerSize, SObjectImpl<IObject>, L"corners", kObjectKindNone)
    // "radius" (one value for both, or x,y), "radiusX", "radiusY".
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    SLayoutSize radiusX, radiusY;
};

class SStroke : public SShapeRecord {
    LOOM_CLASS_NAME(SStroke, SObjectImpl<IObject>, L"stroke", kObjectKindNone)
    // "width", "color", "style" ("solid", "dash", "dashDot", "dashDotDot").
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    SLayoutSize width;
    COLORREF color = 0x00FFFFFF;
    int style = 0;  // a system pen style
};

class SGradient : public SShapeRecord {
    LOOM_CLASS_NAME(SGradient, SObjectImpl<IObject>, L"gradient", kObjectKindNone)
    // "type", "angle", "centerX", "centerY", "startColor", "centerColor", "endColor", "radius".
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    int kind = 0;  // 0 linear, 1 radial, 2 sweep
    float angle = 0.0f;
    float centerX = 0.5f, centerY = 0.5f;
    COLORREF startColor = 0x00FFFFFF, centerColor = 0x00FFFFFF, endColor = 0x00FFFFFF;
    SLayoutSize radius;
};

class SShapeRing : public SShapeRecord {
    LOOM_CLASS_NAME(SShapeRing, SObjectImpl<IObject>, L"ring", kObjectKindNone)
    // "startAngle", "sweepAngle".
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    float startAngle = 0.0f;
    float sweepAngle = 360.0f;
};

}  // namespace LOOM
