// Plays a frame-animation skin ("skinani", such as "gif"): each frame stays for its delay
// (90 ms when the image gives none), while the control is visible.
#pragma once

#include "control/ext/SAnimationSkinWnd.h"
#include "control/ext/SSkinAni.h"

namespace LOOM {

class SGifPlayer : public SAnimationSkinWnd {
public:
    static const wchar_t* StaticClassTag() { return L"gifplayer"; }

    SGifPlayer() : SAnimationSkinWnd(L"skinani") {}

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"gifplayer"; }
    void OnTimelineTick() override;

    int GetCurrentFrame() const { return currentFrame_; }

protected:
    int CurrentPart() const override { return currentFrame_; }
    void OnSkinChanged() override;
    void OnAnimationShown() override { nextInterval_ = FrameInterval(); }

private:
    // Milliseconds the current frame stays.
    int FrameInterval() const;

    int currentFrame_ = 0;
    int nextInterval_ = 0;
};

}  // namespace LOOM
