/*
 * Draws a spinner by turning one image about the centre of its rectangle, with a fixed angle
 * between steps. It also works out the ring that the image's visible pixels sweep, so that a
 * control can repaint just that. The radii are measured once in image pixels and kept; a negative
 * innerRadius_ means that they are still to be measured.
 */
#include "control/ext/SSkinLoading.h"

#include "SApplication.h"
#include "SLog.h"
#include "STransform2D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace LOOM {

SIZE SSkinLoading::GetPartSize() const {
    if (stepCount_ <= 0 || !image_) return SIZE{0, 0};
    return image_->Size();
}

float SSkinLoading::StepAngle(int step) const {
    if (stepCount_ <= 0) return 0.0f;
    // The angle per step is a whole number of degrees: 12 steps give -30 each, so step 3 stands at
    // -90.
    return static_cast<float>(step * (-360 / stepCount_));
}

void SSkinLoading::DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    if (stepCount_ == 0 || !image_) return;
    // A part of -1 or out of range leaves the current step as it is.
    if (part != -1 && stepCount_ > 1 && part >= 0 && part < stepCount_) currentStep_ = part;
    float cx = (rect->left + rect->right) * 0.5f;
    float cy = (rect->top + rect->bottom) * 0.5f;
    STransform2D turn;
    // Turning between the two opposite shifts keeps the rectangle's centre fixed; a bare rotation
    // would swing the image around the origin.
    turn.Translate(cx, cy).Rotate(StepAngle(currentStep_)).Translate(-cx, -cy);
    XFORM transform{turn.m11_, turn.m12_, turn.m21_, turn.m22_, turn.dx_, turn.dy_};
    XFORM previous{};
    target->SetTransform(&transform, &previous);
    RECT source{0, 0, static_cast<LONG>(image_->Width()), static_cast<LONG>(image_->Height())};
    target->DrawBitmapEx(rect, image_, &source, EM_NULL, alpha);
    // Puts the earlier transform back, or later drawing on this target would be turned too.
    target->SetTransform(&previous, nullptr);
}

bool SSkinLoading::TurningRing(const RECT& rect, float* inner, float* outer) {
    if (!image_ || image_->Width() == 0 || image_->Height() == 0) return false;
    const int width = static_cast<int>(image_->Width()), height = static_cast<int>(image_->Height());
    if (innerRadius_ < 0) {
        const auto* pixels = static_cast<const uint32_t*>(image_->GetPixelBits());
        if (!pixels) return false;
        const float cx = width * 0.5f, cy = height * 0.5f;
        float nearest = 1e9f, farthest = 0.0f;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The top byte is alpha: fully transparent pixels do not widen the ring.
                if ((pixels[static_cast<size_t>(y) * width + x] >> 24) == 0) continue;
                // The pixel's corners nearest to and farthest from the centre.
                const float dx0 = std::fabs(x - cx), dx1 = std::fabs(x + 1 - cx);
                const float dy0 = std::fabs(y - cy), dy1 = std::fabs(y + 1 - cy);
                // The distance is 0 where the centre line crosses the pixel: in an image 5 wide,
                // cx is 2.5 and pixel 2 spans 2 to 3.
                const float nx = (x <= cx && cx <= x + 1) ? 0.0f : std::min(dx0, dx1);
                const float ny = (y <= cy && cy <= y + 1) ? 0.0f : std::min(dy0, dy1);
                nearest = std::min(nearest, std::sqrt(nx * nx + ny * ny));
                farthest = std::max(farthest, std::sqrt(std::max(dx0, dx1) * std::max(dx0, dx1) +
                                                        std::max(dy0, dy1) * std::max(dy0, dy1)));
            }
        }
        // No pixel is visible; the radii stay unmeasured and the caller gets no ring.
        if (farthest == 0.0f) return false;
        innerRadius_ = nearest;
        outerRadius_ = farthest;
    }
    if (outerRadius_ == 0.0f) return false;
    // Drawn stretched into the rectangle; the larger scale bounds both axes.
    const float scale = std::max(static_cast<float>(rect.right - rect.left) / width,
                                 static_cast<float>(rect.bottom - rect.top) / height);
    // The inner radius takes the smaller scale and the outer the larger, so an uneven stretch can
    // only widen the ring: radii 10 and 20 stretched 2 and 3 times give 20 and 60.
    const float smaller = std::min(static_cast<float>(rect.right - rect.left) / width,
                                   static_cast<float>(rect.bottom - rect.top) / height);
    *inner = innerRadius_ * smaller;
    *outer = outerRadius_ * scale;
    return true;
}

void SSkinLoading::CopyToScaled(ISkinObj* target, int scale) const {
    SSkinObjBase::CopyToScaled(target, scale);
    if (!target || !target->IsClassName(StaticClassTag())) return;
    static_cast<SSkinLoading*>(target)->image_ = image_;
    // The radii belong to the image, not to a scale, so they hold for the copy and spare it the
    // scan.
    static_cast<SSkinLoading*>(target)->innerRadius_ = innerRadius_;
    static_cast<SSkinLoading*>(target)->outerRadius_ = outerRadius_;
}

HRESULT SSkinLoading::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (!AttributeNameIs(name, L"src")) return SSkinObjBase::ApplyAttribute(name, value, loading);
    SApplication* app = SApplication::GetSingletonPtr();
    IBitmap* image = app ? app->LoadImageRef(value) : nullptr;
    if (!image) {
        LOOM_LOG(kLogWarning, "LOOM::SSkinLoading::ApplyAttribute", "spinner image \"%S\" not found",
                 static_cast<const wchar_t*>(value));
        return E_FAIL;
    }
    image_.Attach(image);
    // Without this reset the ring of the earlier image would stay in use.
    innerRadius_ = outerRadius_ = -1.0f;
    return S_FALSE;
}

}  // namespace LOOM
