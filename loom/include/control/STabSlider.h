// The temporary child of a tab control that slides the old page out and the new one in: both
// pages are painted side by side into an off-screen picture whose window-sized view moves a
// little every timeline tick.
#pragma once

#include "SInterpolator.h"
#include "SRefPtr.h"
#include "SWindow.h"

namespace LOOM {

class STabCtrl;

class STabSlider : public SWindow, public ITimelineHandler {
public:
    static const wchar_t* StaticClassTag() { return L"tabslider"; }

    // Inserts itself into the tab control, captures both pages and starts sliding.
    STabSlider(STabCtrl* tab, int oldSel, int newSel, int steps, int animateType, IInterpolator* interpolator);

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"tabslider"; }
    void OnTimelineTick() override;

    POINT GetOffset() const { return POINT{xOffset_, yOffset_}; }
    int GetStep() const { return step_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Capture(POINT half, const RECT& area, int animateType);

    SRefPtr<IRenderTarget> target_;
    int xOffset_ = 0;
    int yOffset_ = 0;
    int from_ = 0;
    int to_ = 0;
    int steps_ = 0;
    int step_ = 0;
    BYTE vertical_ = 0;
    SIZE pageSize_{0, 0};  // the content area the pages were captured at
    SRefPtr<IInterpolator> interpolator_;
    STabCtrl* tab_;
};

}  // namespace LOOM
