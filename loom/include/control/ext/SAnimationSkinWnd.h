// The common part of the animation controls: a window that draws one part of an animation
// skin of a given class and, while visible with a skin of several parts, ticks on its
// container's timeline.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SAnimationSkinWnd : public SWindow, public ITimelineHandler {
public:
    // "skin": E_FAIL when no pool has it; S_FALSE, nothing changed, when it is of another
    // class; accepted: S_OK while loading, else S_FALSE after OnSkinChanged.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    using SWindow::MeasureDesiredSize;
    // The skin's part size; (0, 0) without a skin.
    SIZE MeasureDesiredSize(const RECT* container) override;

protected:
    explicit SAnimationSkinWnd(const wchar_t* skinClass) : skinClass_(skinClass) {}

    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The part to draw.
    virtual int CurrentPart() const = 0;
    // A skin accepted outside loading.
    virtual void OnSkinChanged() = 0;
    // Shown with a skin of several parts: the handler has just been registered.
    virtual void OnAnimationShown() {}

    ISkinObj* animSkin_ = nullptr;  // owned by the skin pool

private:
    const wchar_t* skinClass_;
};

}  // namespace LOOM
