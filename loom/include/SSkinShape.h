// A shape drawn from its description: a rectangle (with optional corners), an oval or a ring,
// with a solid fill, a gradient and a stroke, each given by a child element of the skin.
#pragma once

#include "SRefPtr.h"
#include "SShapeRecords.h"
#include "SSkinObjBase.h"

namespace LOOM {

class SSkinShape : public SSkinObjBase {
    LOOM_CLASS_NAME(SSkinShape, SSkinObjBase, L"shape", kObjectKindSkin)

    enum ShapeKind { kRectangle = 0, kOval = 1, kRing = 2 };

    // The size record in pixels at the skin's scale; (0, 0) without one.
    SIZE GetPartSize() const override;
    BOOL IsStateless() const override { return TRUE; }
    int GetPartCount() const override { return 1; }
    void Colorize(COLORREF) override {}
    void DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) override;
    // The copy shares the records; their sizes are taken at the copy's scale when it draws.
    void CopyToScaled(ISkinObj* target, int scale) const override;

    // "shape": "rectangle", "oval" or "ring"; others go to the skin base.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    // Reads the "solid", "gradient", "size", "stroke", "corners" and "ring" children.
    void OnXmlLoaded(pugi::xml_node element) override;

    int GetShape() const { return shape_; }
    COLORREF GetFillColor() const { return fill_; }

private:
    void DrawFill(IRenderTarget* target, const RECT& rect, POINT corner) const;
    void DrawGradient(IRenderTarget* target, const RECT& rect, POINT corner, BYTE alpha) const;
    void DrawStroke(IRenderTarget* target, const RECT& rect, POINT corner) const;

    int shape_ = kRectangle;
    COLORREF fill_ = 0x00FFFFFF;  // no fill
    SRefPtr<SShapeSize> size_;
    SRefPtr<SCornerSize> corners_;
    SRefPtr<SStroke> stroke_;
    SRefPtr<SGradient> gradient_;
    SRefPtr<SShapeRing> ring_;
};

}  // namespace LOOM
