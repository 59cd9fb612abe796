#include "control/ext/SSkinLoading.h"

#include "SApplication.h"
#include "SLog.h"
#include "STransform2D.h"

namespace LOOM {

SIZE SSkinLoading::GetPartSize() const {
    if (stepCount_ <= 0 || !image_) return SIZE{0, 0};
    return image_->Size();
}

float SSkinLoading::StepAngle(int step) const {
    if (stepCount_ <= 0) return 0.0f;
    return static_cast<float>(step * (-360 / stepCount_));
}

void SSkinLoading::DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    if (stepCount_ == 0 || !image_) return;
    if (part != -1 && stepCount_ > 1 && part >= 0 && part < stepCount_) currentStep_ = part;
    float cx = (rect->left + rect->right) * 0.5f;
    float cy = (rect->top + rect->bottom) * 0.5f;
    STransform2D turn;
    turn.Translate(cx, cy).Rotate(StepAngle(currentStep_)).Translate(-cx, -cy);
    XFORM transform{turn.m11_, turn.m12_, turn.m21_, turn.m22_, turn.dx_, turn.dy_};
    XFORM previous{};
    target->SetTransform(&transform, &previous);
    RECT source{0, 0, static_cast<LONG>(image_->Width()), static_cast<LONG>(image_->Height())};
    target->DrawBitmapEx(rect, image_, &source, EM_NULL, alpha);
    target->SetTransform(&previous, nullptr);
}

void SSkinLoading::CopyToScaled(ISkinObj* target, int scale) const {
    SSkinObjBase::CopyToScaled(target, scale);
    if (!target || !target->IsClassName(StaticClassTag())) return;
    static_cast<SSkinLoading*>(target)->image_ = image_;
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
    return S_FALSE;
}

}  // namespace LOOM
