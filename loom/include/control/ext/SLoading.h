// A spinner: turns a "skinloading" skin by one step every timeline tick while visible.
#pragma once

#include "control/ext/SAnimationSkinWnd.h"

namespace LOOM {

class SLoading : public SAnimationSkinWnd {
public:
    static const wchar_t* StaticClassTag() { return L"loading"; }

    SLoading() : SAnimationSkinWnd(L"skinloading") {}

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"loading"; }
    void OnTimelineTick() override;

    int GetCurrentStep() const { return currentStep_; }

protected:
    int CurrentPart() const override { return currentStep_; }
    // Invalidates what a step changes: the ring the skin's image turns through.
    void InvalidateTurningPart();
    void OnSkinChanged() override { currentStep_ = 0; }
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    int currentStep_ = 0;
    // The ring is invalidated and not yet painted: the steps until the paint need not invalidate
    // it again (several ticks run between two paints).
    bool ringPending_ = false;
};

}  // namespace LOOM
