// A spinner skin: one image drawn turned by a step of a full turn per part (90 steps of 4
// degrees), around the centre of the rectangle it is drawn in.
#pragma once

#include "IRender.h"
#include "SRefPtr.h"
#include "SSkinObjBase.h"

namespace LOOM {

class SSkinLoading : public SSkinObjBase {
    LOOM_CLASS_NAME(SSkinLoading, SSkinObjBase, L"skinloading", kObjectKindSkin)

    SSkinLoading() = default;

    SIZE GetPartSize() const override;
    BOOL IsStateless() const override { return TRUE; }
    int GetPartCount() const override { return stepCount_; }
    void Colorize(COLORREF) override {}
    // Part -1 (or one out of range) draws the step drawn last.
    void DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) override;
    void CopyToScaled(ISkinObj* target, int scale) const override;
    // "src": an image reference (type:name); E_FAIL, image unchanged, when it does not load.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    int GetCurrentStep() const { return currentStep_; }
    // The rotation of a step in degrees: step x (-360 / step count), whole degrees per step.
    float StepAngle(int step) const;
    // The ring around the centre of a rectangle drawn into that a turn changes: the image's
    // visible pixels lie between these radii (scaled to the rectangle), so nothing inside the
    // inner one or outside the outer one moves. False when the image has no visible pixel.
    bool TurningRing(const RECT& rect, float* inner, float* outer);

private:
    int stepCount_ = 90;
    int currentStep_ = 0;
    SRefPtr<IBitmap> image_;
    // The image's visible radii in its own pixels, measured once per image (-1: not yet).
    float innerRadius_ = -1.0f;
    float outerRadius_ = -1.0f;
};

}  // namespace LOOM
