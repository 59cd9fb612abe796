/*
 * Animates a page switch by sliding a view over one picture that holds both pages, side by side
 * or, for a side strip, one above the other. The constructor draws the picture, hides the pages
 * and joins the container's timeline; ticks then move the offset, and painting copies the part of
 * the picture found there. After the last step, or on a change of size, the tab control's
 * FinishSlide deletes the slider and shows the selected page.
 */
#include "control/STabSlider.h"

#include <cwchar>

#include "SLog.h"
#include "control/STabCtrl.h"

namespace LOOM {

STabSlider::STabSlider(STabCtrl* tab, int oldSel, int newSel, int steps, int animateType, IInterpolator* interpolator)
    : steps_(steps), interpolator_(interpolator), tab_(tab) {
    SetAttrBit(kAttrVisible, FALSE);
    state_ |= WndState_Invisible;
    // The place among the siblings and the paint call in Capture both follow animateType, so they
    // have to change together.
    tab->InsertChild(this, animateType == 0 ? nullptr : ICWND_FIRST);
    RECT area = tab->GetContentArea();
    Move(&area);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    pageSize_ = SIZE{width, height};
    vertical_ = tab->GetStripPos() == STabCtrl::kStripLeft || tab->GetStripPos() == STabCtrl::kStripRight;
    IRenderTarget* target = nullptr;
    if (IRenderFactory* factory = RenderFactory()) {
        factory->CreateRenderTarget(&target, vertical_ ? width : 2 * width, vertical_ ? 2 * height : height);
    }
    target_.Attach(target);

    const int span = vertical_ ? height : width;
    const bool forward = newSel > oldSel;
    // The lower tab index takes the first half. From tab 0 to 1 at width 300 the view goes from 0
    // to 300; from 1 to 0 it goes from 300 back to 0.
    from_ = forward ? 0 : span;
    to_ = forward ? span : 0;
    (vertical_ ? yOffset_ : xOffset_) = from_;
    POINT first{0, 0};
    POINT second{vertical_ ? 0 : width, vertical_ ? height : 0};

    STabPage* oldPage = tab->GetItem(oldSel);
    STabPage* newPage = tab->GetItem(newSel);
    if (target_ && oldPage && newPage) {
        // Capture takes what is visible, so the old page is drawn before it is hidden, and the new
        // one is shown before the second call.
        Capture(forward ? first : second, area, animateType);
        oldPage->SetVisible(FALSE, FALSE);
        newPage->SetVisible(TRUE, FALSE);
        Capture(forward ? second : first, area, animateType);
        target_->SetViewportOrg(POINT{0, 0});
    } else {
        LOOM_LOG(kLogError, "LOOM::STabSlider::STabSlider", "no picture for the slide (%dx%d): pages switch at once",
                 width, height);
        // With no steps the first tick ends the slide, and FinishSlide shows the new page.
        steps_ = 0;
        if (oldPage) oldPage->SetVisible(FALSE, FALSE);
    }
    if (container_) container_->AddTimelineHandler(this);
    if (newPage) newPage->SetVisible(FALSE, FALSE);
    SetVisible(TRUE, TRUE);
}

BOOL STabSlider::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"tabslider") == 0) || SWindow::IsClassName(name);
}

// What is on screen at the content area, drawn into one half of the picture.
void STabSlider::Capture(POINT half, const RECT& area, int animateType) {
    // Shifts the origin so that the corner of area lands on the corner of the half: with area.left
    // 10 and half.x 300, x 10 is drawn at 300.
    target_->SetViewportOrg(POINT{half.x - area.left, half.y - area.top});
    if (animateType == 0) PaintBackground(target_, &area);
    else PaintForegroundInParent(target_, &area);
}

void STabSlider::OnTimelineTick() {
    SRefPtr<STabSlider> hold(this);  // finishing destroys the slider
    if (++step_ > steps_) {
        if (tab_->GetRunningSlider() == this) tab_->FinishSlide();
        else if (container_) container_->RemoveTimelineHandler(this);
        return;
    }
    float progress = interpolator_ ? interpolator_->Interpolate(static_cast<float>(step_) / steps_)
                                   : static_cast<float>(step_) / steps_;
    // With a span of 300 and progress 0.25, a forward slide is at 75 and a backward one at 300 -
    // 75 = 225.
    int offset = from_ + static_cast<int>((to_ - from_) * progress);
    (vertical_ ? yOffset_ : xOffset_) = offset;
    Invalidate();
}

BOOL STabSlider::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_PAINT: {
        msgHandled_ = TRUE;
        result = 0;
        auto* target = reinterpret_cast<IRenderTarget*>(wParam);
        if (target && target_) {
            RECT source{xOffset_, yOffset_, xOffset_ + (rect_.right - rect_.left),
                        yOffset_ + (rect_.bottom - rect_.top)};
            target->AlphaBlend(&rect_, target_, &source, 255);
        }
        return TRUE;
    }
    case WM_SIZE: {
        // The base class goes first, because FinishSlide below can destroy this slider.
        BOOL handled = SWindow::HandleSwndMessage(message, wParam, lParam, result);
        // The picture holds the pages at the size they had: a new size ends the slide.
        if (target_ && tab_->GetRunningSlider() == this) {
            if (LOWORD(lParam) != pageSize_.cx || HIWORD(lParam) != pageSize_.cy) tab_->FinishSlide();
        }
        return handled;
    }
    case WM_DESTROY:
        // Leaves the timeline, so that no later tick reaches a destroyed slider.
        if (container_) container_->RemoveTimelineHandler(this);
        break;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
