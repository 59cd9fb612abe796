/*
 * Plays an animated skin's frames in a loop. Each timeline tick takes 10 ms off nextInterval_;
 * when nothing is left, the next frame is shown and its own delay is loaded.
 */
#include "control/ext/SGifPlayer.h"

#include <cwchar>

namespace LOOM {

namespace {
constexpr int kTickMs = 10;
constexpr int kNoDelayMs = 90;  // a frame without a delay
}  // namespace

BOOL SGifPlayer::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"gifplayer") == 0) || SWindow::IsClassName(name);
}

void SGifPlayer::OnSkinChanged() {
    currentFrame_ = 0;
    nextInterval_ = FrameInterval();
}

// Each frame stays for its own delay.
int SGifPlayer::FrameInterval() const {
    auto* frames = static_cast<SSkinAni*>(animSkin_);
    if (!frames) return kNoDelayMs;
    int delay = frames->GetFrameDelayOf(currentFrame_);
    // Delays come in hundredths of a second: 5 becomes 50 ms, which is five ticks.
    return delay == 0 ? kNoDelayMs : delay * 10;
}

void SGifPlayer::OnTimelineTick() {
    nextInterval_ -= kTickMs;
    if (nextInterval_ > 0 || !animSkin_) return;
    int frames = animSkin_->GetPartCount();
    if (frames <= 0) return;
    currentFrame_ = (currentFrame_ + 1) % frames;
    Invalidate();
    nextInterval_ = FrameInterval();
}

}  // namespace LOOM
