/*
 * Draws a rectangle, oval or ring from optional records filled by the skin's child XML elements.
 * OnXmlLoaded makes a record when its element first appears, and DrawPartImpl then paints the
 * solid fill, the gradient and the stroke, leaving out those that were not given. Sizes, corner
 * radii, the stroke width and the gradient radius become pixels only when asked for, using the
 * skin's own scale_, which is why CopyToScaled can hand the records on unscaled.
 */
#include "SSkinShape.h"

#include <algorithm>
#include <cwchar>
#include <new>

#include "IRender.h"
#include "ReadAttrValue.h"
#include "RenderSelection.h"
#include "SXml.h"
#include "VectorSkinMath.h"

namespace LOOM {

namespace {

// Loads a record from its element, making it first when the skin has none yet.
template <class T>
void LoadRecord(SRefPtr<T>& record, pugi::xml_node element) {
    // A repeated element loads into the record already there instead of replacing it.
    if (!record) record.Attach(NewRef<T>());
    // If no record could be made, the element is skipped and the skin behaves as if it were
    // absent.
    if (!record) return;
    record->LoadXml(element);
}

}  // namespace

SIZE SSkinShape::GetPartSize() const {
    if (!size_) return SIZE{0, 0};
    return SIZE{size_->width.ToPixels(scale_), size_->height.ToPixels(scale_)};
}

void SSkinShape::DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    POINT corner{0, 0};
    if (corners_) corner = POINT{corners_->radiusX.ToPixels(scale_), corners_->radiusY.ToPixels(scale_)};
    // The order matters: the gradient goes over the solid fill, and the stroke comes last so that
    // neither covers it.
    if (fill_ != kColorUnset) DrawFill(target, *rect, corner);
    if (gradient_) DrawGradient(target, *rect, corner, alpha);
    if (stroke_) DrawStroke(target, *rect, corner);
}

void SSkinShape::DrawFill(IRenderTarget* target, const RECT& rect, POINT corner) const {
    // FillEllipse is passed no colour and relies on this selected brush, while the rectangle calls
    // take the colour directly. A ring matches neither branch and gets no solid fill.
    RenderSelection brush(target, MakeBrush(target, fill_));
    if (shape_ == kRectangle) {
        if (corners_) {
            target->FillSolidRoundRect(&rect, corner, fill_);
        } else {
            target->FillSolidRect(&rect, fill_);
        }
    } else if (shape_ == kOval) {
        target->FillEllipse(&rect);
    }
}

void SSkinShape::DrawGradient(IRenderTarget* target, const RECT& rect, POINT corner, BYTE alpha) const {
    bool clipped = false;
    IRegion* region = nullptr;
    if (SUCCEEDED(target->CreateRegion(&region)) && region) {
        // The clip has the outline the fill has: corner ellipses twice the radii.
        if (shape_ == kRectangle && corners_) {
            region->CombineRoundRect(&rect, POINT{2 * corner.x, 2 * corner.y}, RGN_COPY);
        } else if (shape_ == kOval) {
            region->CombineEllipse(&rect, RGN_COPY);
        }
        // A rectangle without corners and a ring add nothing to the region, so no clip is pushed
        // and the gradient covers the whole rectangle. RGN_AND keeps the drawing inside any clip
        // already set.
        if (!region->IsEmpty()) clipped = SUCCEEDED(target->PushClipRegion(region, RGN_AND));
        region->Release();
    }
    const SGradient& g = *gradient_;
    target->GradientFill2(&rect, g.kind, g.startColor, g.centerColor, g.endColor, g.angle, g.centerX, g.centerY,
                          g.radius.ToPixels(scale_), alpha);
    // Pops only a clip that was really pushed; otherwise the caller's own clip would be removed.
    if (clipped) target->PopClip();
}

void SSkinShape::DrawStroke(IRenderTarget* target, const RECT& rect, POINT corner) const {
    int w = stroke_->width.ToPixels(scale_);
    RenderSelection pen(target, MakePen(target, stroke_->style, stroke_->color, w));
    // Moves the outline in by half the pen width so that a stroke centred on it stays within the
    // rectangle. A width of 4 on 0..100 gives 2..98; an odd width of 5 also moves it by 2.
    RECT r{rect.left + w / 2, rect.top + w / 2, rect.right - w / 2, rect.bottom - w / 2};
    if (shape_ == kRectangle) {
        if (corners_) {
            target->DrawRoundRect(&r, corner);
        } else {
            target->DrawRectangle(&r);
        }
    } else if (shape_ == kOval) {
        target->DrawEllipse(&r);
    } else if (ring_) {
        // The arc runs in the largest centred square: a 100 by 60 area gives half 30 and a square
        // from 20 to 80 across and 0 to 60 down. Without a ring record nothing is stroked.
        LONG half = std::min(r.right - r.left, r.bottom - r.top) / 2;
        LONG cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        RECT square{cx - half, cy - half, cx + half, cy + half};
        target->DrawArc(&square, ring_->startAngle, ring_->sweepAngle, FALSE);
    }
}

void SSkinShape::CopyToScaled(ISkinObj* target, int scale) const {
    SSkinObjBase::CopyToScaled(target, scale);
    // The cast below is valid only for this class; a target of another class keeps just what the
    // base copied.
    if (!target || !target->IsClassName(StaticClassTag())) return;
    auto* copy = static_cast<SSkinShape*>(target);
    copy->shape_ = shape_;
    copy->fill_ = fill_;
    // Both skins now refer to the same records, so loading XML into one of them later would change
    // the other as well.
    copy->size_ = size_;
    copy->corners_ = corners_;
    copy->stroke_ = stroke_;
    copy->gradient_ = gradient_;
    copy->ring_ = ring_;
}

HRESULT SSkinShape::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (_wcsicmp(name, L"shape") != 0) return SSkinObjBase::ApplyAttribute(name, value, loading);
    static const AttrKeyword kShapes[] = {{L"rectangle", kRectangle}, {L"oval", kOval}, {L"ring", kRing}};
    return ReadKeyword(value, kShapes, shape_);
}

void SSkinShape::OnXmlLoaded(pugi::xml_node element) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        // Text and comments between the elements are nodes too and are passed over.
        if (child.type() != pugi::node_element) continue;
        TStringT<wchar_t> tag = XmlName(child);
        if (_wcsicmp(tag, L"solid") == 0) {
            ReadAttrColor(XmlValue(XmlAttribute(child, L"color")), fill_);
        } else if (_wcsicmp(tag, L"gradient") == 0) {
            LoadRecord(gradient_, child);
        } else if (_wcsicmp(tag, L"size") == 0) {
            LoadRecord(size_, child);
        } else if (_wcsicmp(tag, L"stroke") == 0) {
            LoadRecord(stroke_, child);
        } else if (_wcsicmp(tag, L"corners") == 0) {
            LoadRecord(corners_, child);
        } else if (_wcsicmp(tag, L"ring") == 0) {
            LoadRecord(ring_, child);
        }
    }
}

}  // namespace LOOM
