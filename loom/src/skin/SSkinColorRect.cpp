/*
 * Fills a rectangle, with optional rounded corners and outline, in one colour per state.
 * Attributes set the fill and border of each of the four states, and DrawPartImpl falls back to
 * the normal state for a part that has no fill. Copies for another scale keep the colours and
 * resize the lengths.
 */
#include "SSkinColorRect.h"

#include <cwchar>

#include "IRender.h"
#include "ReadAttrValue.h"
#include "RenderSelection.h"
#include "SkinValues.h"
#include "VectorSkinMath.h"

namespace LOOM {

namespace {

const wchar_t* const kFillNames[4] = {L"normal", L"hover", L"pushdown", L"disable"};
const wchar_t* const kBorderNames[4] = {L"normalBorder", L"hoverBorder", L"pushdownBorder", L"disableBorder"};

}  // namespace

SSkinColorRect::SSkinColorRect() {
    fill_[0] = 0xFFFFFFFF;
    // Until attributes set them, parts 1 to 3 draw as part 0 and nothing is outlined.
    fill_[1] = fill_[2] = fill_[3] = kColorUnset;
    for (COLORREF& c : border_) c = kColorUnset;
}

// Counts up to the last state with a fill, gaps included: with fills 0 and 2 set the result is 3,
// and part 1 draws as part 0.
int SSkinColorRect::GetPartCount() const {
    for (int i = 3; i >= 0; --i) {
        if (fill_[i] != kColorUnset) return i + 1;
    }
    return 0;
}

void SSkinColorRect::DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    if (part < 0 || part > 3) return;
    // This changes the part itself, so the border below is also taken from part 0, even if the
    // requested state has a border colour.
    if (fill_[part] == kColorUnset) part = 0;
    int r = CornerRadius(*rect, cornerRadius_, cornerPercent_);
    FillCornered(target, *rect, r, ApplyDrawingAlpha(fill_[part], alpha));
    if (border_[part] == kColorUnset || borderWidth_ <= 0) return;
    RenderSelection pen(target, MakePen(target, PS_SOLID, border_[part], borderWidth_));
    OutlineCornered(target, *rect, r);
}

void SSkinColorRect::CopyToScaled(ISkinObj* target, int scale) const {
    SSkinObjBase::CopyToScaled(target, scale);
    if (!target || !target->IsClassName(StaticClassTag())) return;
    auto* copy = static_cast<SSkinColorRect*>(target);
    std::copy(fill_, fill_ + 4, copy->fill_);
    std::copy(border_, border_ + 4, copy->border_);
    // Radius and border width are pixel lengths and follow the scale; cornerPercent_ is relative
    // and is copied as it is.
    copy->cornerRadius_ = ScaleLength(cornerRadius_, scale, scale_);
    copy->cornerPercent_ = cornerPercent_;
    copy->borderWidth_ = ScaleLength(borderWidth_, scale, scale_);
}

HRESULT SSkinColorRect::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                       BOOL loading) {
    for (int i = 0; i < 4; ++i) {
        if (wcscasecmp(name, kFillNames[i]) == 0) return ReadAttrColor(value, fill_[i]);
        if (wcscasecmp(name, kBorderNames[i]) == 0) return ReadAttrColor(value, border_[i]);
    }
    if (wcscasecmp(name, L"borderWidth") == 0) return ReadAttrInt(value, 0, 0xFFFF, borderWidth_);
    if (wcscasecmp(name, L"cornerRadius") == 0) return ReadAttrInt(value, 0, 0xFFFF, cornerRadius_);
    if (wcscasecmp(name, L"cornerPercent") == 0) return ReadAttrFloat(value, cornerPercent_);
    return SSkinObjBase::ApplyAttribute(name, value, loading);
}

}  // namespace LOOM
