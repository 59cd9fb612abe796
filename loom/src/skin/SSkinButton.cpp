/*
 * Paints a button face from colours, without a picture: a flat or gradient fill under a one-pixel
 * rounded border. The colours form three groups of four states, and the defaults, the attribute
 * names and the drawing code share that order. Attributes write into colours_, Colorize works on
 * colours_ and backup_ together, and DrawPartImpl picks one colour from each group by part number.
 */
#include "SSkinButton.h"

#include <climits>
#include <cwchar>

#include "IRender.h"
#include "ReadAttrValue.h"
#include "RenderSelection.h"
#include "SkinValues.h"
#include "VectorSkinMath.h"

namespace LOOM {

namespace {

const COLORREF kDefaultColours[12] = {
    0x707070, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,  // border
    0xEEEEEE, 0xEEEEEE, 0xCECECE, 0x8E8E8E,  // upper
    0xD6D6D6, 0xE0E0E0, 0xC0C0C0, 0x808080,  // lower
};

// Same order as colours_: ApplyAttribute uses the index of the matching name as the colour's
// index, so "colorUpPush", at 6, is the upper colour of part 2.
const wchar_t* const kColourNames[12] = {
    L"colorBorder", L"colorBorderHover", L"colorBorderPush", L"colorBorderDisable",
    L"colorUp",     L"colorUpHover",     L"colorUpPush",     L"colorUpDisable",
    L"colorDown",   L"colorDownHover",   L"colorDownPush",   L"colorDownDisable",
};

}  // namespace

SSkinButton::SSkinButton() {
    std::copy(kDefaultColours, kDefaultColours + 12, colours_);
    std::copy(kDefaultColours, kDefaultColours + 12, backup_);
}

void SSkinButton::Colorize(COLORREF colour) {
    ColorizeColorValues(colours_, backup_, 12, colorizeColor_, colour, enableColorize_ != 0);
}

void SSkinButton::DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    if (part < 0 || part > 3) return;
    int r = CornerRadius(*rect, cornerRadius_, cornerPercent_);
    COLORREF upper = colours_[kUpper + part], lower = colours_[kLower + part];
    if (upper == lower) {
        FillCornered(target, *rect, r, ApplyDrawingAlpha(upper, alpha));
    } else {
        bool clipped = false;
        // GradientFill takes a rectangle and would paint square corners outside the curve, so
        // larger radii clip it to the rounded outline first. Without a region the gradient is
        // still drawn, unclipped.
        if (r > 2) {
            IRegion* region = nullptr;
            if (SUCCEEDED(target->CreateRegion(&region)) && region) {
                RECT outline{rect->left, rect->top, rect->right + 1, rect->bottom + 1};
                region->CombineRoundRect(&outline, POINT{2 * r, 2 * r}, RGN_COPY);
                clipped = SUCCEEDED(target->PushClipRegion(region, RGN_AND));
                region->Release();
            }
        }
        // One pixel in on each side leaves room for the border: 0,0,20,10 becomes 1,1,19,9.
        RECT inner{rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1};
        target->GradientFill(&inner, TRUE, upper, lower, alpha);
        // Pop only what was pushed, or the caller's own clip would be lost.
        if (clipped) target->PopClip();
    }
    COLORREF border = colours_[kBorder + part];
    // A state without a border colour of its own takes the normal one.
    if (border == kColorUnset) border = colours_[kBorder];
    RenderSelection pen(target, MakePen(target, PS_SOLID, border, 1));
    target->DrawRoundRect(rect, POINT{r, r});
}

void SSkinButton::CopyToScaled(ISkinObj* target, int scale) const {
    SSkinObjBase::CopyToScaled(target, scale);
    if (!target || !target->IsClassName(StaticClassTag())) return;
    auto* copy = static_cast<SSkinButton*>(target);
    std::copy(colours_, colours_ + 12, copy->colours_);
    std::copy(backup_, backup_ + 12, copy->backup_);
    // A length follows the ratio of the scales, so 4 at 100 becomes 6 at 150; the percentage is
    // relative and stays.
    copy->cornerRadius_ = ScaleLength(cornerRadius_, scale, scale_);
    copy->cornerPercent_ = cornerPercent_;
}

HRESULT SSkinButton::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    for (int i = 0; i < 12; ++i) {
        if (wcscasecmp(name, kColourNames[i]) == 0) return ReadAttrColor(value, colours_[i]);
    }
    if (wcscasecmp(name, L"cornerRadius") == 0) return ReadAttrInt(value, 0, 0xFFFF, cornerRadius_);
    if (wcscasecmp(name, L"cornerPercent") == 0) return ReadAttrFloat(value, cornerPercent_);
    return SSkinObjBase::ApplyAttribute(name, value, loading);
}

}  // namespace LOOM
