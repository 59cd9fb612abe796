/*
 * Base for controls that paint one part of an animated skin and are driven by their container's
 * timeline. Showing the control joins the timeline, hiding or destroying it leaves. Derived
 * classes choose the part through CurrentPart and learn of changes through OnSkinChanged and
 * OnAnimationShown.
 */
#include "control/ext/SAnimationSkinWnd.h"

#include "control/ext/AnimationSkinLookup.h"

namespace LOOM {

HRESULT SAnimationSkinWnd::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                          BOOL loading) {
    if (!AttributeNameIs(name, L"skin")) return SWindow::ApplyAttribute(name, value, loading);
    ISkinObj* skin = nullptr;
    switch (FindAnimationSkin(value, GetScale(), skinClass_, &skin)) {
    case AnimationSkinLookup::kNotFound: return E_FAIL;
    case AnimationSkinLookup::kWrongClass: return S_FALSE;
    case AnimationSkinLookup::kAccepted: break;
    }
    // Reached only with a skin of the right class; after a failed lookup the control keeps the
    // skin it had.
    animSkin_ = skin;
    if (loading) return S_OK;
    OnSkinChanged();
    return S_FALSE;
}

SIZE SAnimationSkinWnd::MeasureDesiredSize(const RECT*) {
    return animSkin_ ? animSkin_->GetPartSize() : SIZE{0, 0};
}

BOOL SAnimationSkinWnd::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_PAINT: {
        BOOL handled = SWindow::HandleSwndMessage(message, wParam, lParam, result);
        auto* target = reinterpret_cast<IRenderTarget*>(wParam);
        // The base has painted by now, so the skin's part lies on top of what it drew.
        if (target && animSkin_) animSkin_->DrawPart(target, &rect_, CurrentPart());
        return handled;
    }
    case WM_SHOWWINDOW: {
        BOOL handled = SWindow::HandleSwndMessage(message, wParam, lParam, result);
        if (!container_) return handled;
        // The state after the base handling: a page shown around a hidden control keeps it hidden.
        if (!IsVisible(TRUE)) {
            container_->RemoveTimelineHandler(this);
        } else if (animSkin_ && animSkin_->GetPartCount() > 1) {
            // A skin with a single part has nothing to animate, so it is not put on the timeline
            // here.
            container_->AddTimelineHandler(this);
            OnAnimationShown();
        }
        return handled;
    }
    case WM_DESTROY:
        if (container_) container_->RemoveTimelineHandler(this);
        break;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
