/*
 * Holds the frames of an animation and draws one of them stretched into the given rectangle.
 * SetFrames replaces the list and its count together and keeps currentFrame_ within them, which
 * DrawPartImpl relies on when it indexes the list. The first frame's size stands for the whole
 * animation.
 */
#include "control/ext/SSkinAni.h"

#include <utility>

namespace LOOM {

SIZE SSkinAni::GetPartSize() const {
    if (frameCount_ == 0 || frames_.empty() || !frames_[0].bitmap) return SIZE{0, 0};
    return frames_[0].bitmap->Size();
}

int SSkinAni::GetFrameDelayOf(int frame) const {
    if (frameCount_ <= 1 || frame < 0 || frame >= frameCount_) return -1;
    return frames_[frame].delay;
}

void SSkinAni::SetFrames(std::vector<Frame> frames) {
    frames_ = std::move(frames);
    frameCount_ = static_cast<int>(frames_.size());
    if (currentFrame_ >= frameCount_) currentFrame_ = 0;
}

void SSkinAni::DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    if (frameCount_ == 0 || frames_.empty()) return;
    // With -1 or a part out of range the frame drawn last is drawn again.
    if (part != -1 && frameCount_ > 1 && part >= 0 && part < frameCount_) currentFrame_ = part;
    IBitmap* bitmap = frames_[currentFrame_].bitmap;
    IBitmap* first = frames_[0].bitmap;
    if (!bitmap || !first) return;
    RECT source{0, 0, static_cast<LONG>(first->Width()), static_cast<LONG>(first->Height())};
    target->DrawBitmapEx(rect, bitmap, &source, EM_STRETCH, alpha);
}

void SSkinAni::CopyToScaled(ISkinObj* target, int scale) const {
    SSkinObjBase::CopyToScaled(target, scale);
    if (!target || !target->IsClassName(StaticClassTag())) return;
    auto* copy = static_cast<SSkinAni*>(target);
    // The frames are passed by value, so this skin keeps its own list.
    copy->SetFrames(frames_);
}

}  // namespace LOOM
