/*
 * Fills the whole rectangle with a gradient between two colours, the same for every part number.
 * Colorize works on the two colours together with backup_ and the last tint in current_, so these
 * three have to stay in step.
 */
#include "SSkinGradation.h"

#include <climits>
#include <cwchar>

#include "IRender.h"
#include "ReadAttrValue.h"
#include "VectorSkinMath.h"

namespace LOOM {

void SSkinGradation::Colorize(COLORREF colour) {
    ColorizeColorValues(colours_, backup_, 2, current_, colour, enableColorize_ != 0);
}

void SSkinGradation::DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    target->GradientFill(rect, vertical_, colours_[0], colours_[1], alpha);
}

void SSkinGradation::CopyToScaled(ISkinObj* target, int scale) const {
    SSkinObjBase::CopyToScaled(target, scale);
    if (!target || !target->IsClassName(StaticClassTag())) return;
    auto* copy = static_cast<SSkinGradation*>(target);
    std::copy(colours_, colours_ + 2, copy->colours_);
    std::copy(backup_, backup_ + 2, copy->backup_);
    // Only the base class sees the scale, since a gradient has no lengths to resize. current_ is
    // copied here because the base copies colorizeColor_, which this class does not use for its
    // tint.
    copy->vertical_ = vertical_;
    copy->current_ = current_;
}

HRESULT SSkinGradation::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                       BOOL loading) {
    if (wcscasecmp(name, L"colorFrom") == 0) return ReadAttrColor(value, colours_[0]);
    if (wcscasecmp(name, L"colorTo") == 0) return ReadAttrColor(value, colours_[1]);
    if (wcscasecmp(name, L"vertical") == 0) return ReadAttrInt(value, INT_MIN, INT_MAX, vertical_);
    return SSkinObjBase::ApplyAttribute(name, value, loading);
}

}  // namespace LOOM
