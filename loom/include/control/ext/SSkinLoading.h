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

private:
    int stepCount_ = 90;
    int currentStep_ = 0;
    SRefPtr<IBitmap> image_;
};

}  // namespace LOOM
