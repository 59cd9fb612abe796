#include "control/ext/SLoading.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "control/ext/SSkinLoading.h"

namespace LOOM {

namespace {
// Rows of the ring invalidated as one band: fewer bands cost less to combine, thinner ones
// follow the ring more closely.
constexpr int kBandRows = 4;
// Antialiased edges and the turned image's filtering reach a little beyond its visible pixels.
constexpr float kEdgeMargin = 2.0f;
}  // namespace

BOOL SLoading::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"loading") == 0) || SWindow::IsClassName(name);
}

void SLoading::OnTimelineTick() {
    if (!animSkin_) return;
    int steps = animSkin_->GetPartCount();
    if (steps <= 0) return;
    currentStep_ = (currentStep_ + 1) % steps;
    if (ringPending_) return;
    ringPending_ = true;
    InvalidateTurningPart();
}

BOOL SLoading::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Whatever paints the spinner paints its current step: the next step invalidates again.
    if (message == WM_PAINT) ringPending_ = false;
    return SAnimationSkinWnd::HandleSwndMessage(message, wParam, lParam, result);
}

// Only the ring the image's visible pixels turn through changes from one step to the next:
// the rest of the rectangle (what lies under and inside the spinner, a button within it) is
// left as it was. Band by band, the ring's part left and right of its hole.
void SLoading::InvalidateTurningPart() {
    auto* spinner = ObjectCast<SSkinLoading>(animSkin_);
    float inner = 0.0f, outer = 0.0f;
    if (!spinner || !spinner->TurningRing(rect_, &inner, &outer)) {
        Invalidate();
        return;
    }
    inner = std::max(0.0f, inner - kEdgeMargin);
    outer += kEdgeMargin;
    const float cx = (rect_.left + rect_.right) * 0.5f, cy = (rect_.top + rect_.bottom) * 0.5f;
    const LONG top = std::max(rect_.top, static_cast<LONG>(std::floor(cy - outer)));
    const LONG bottom = std::min(rect_.bottom, static_cast<LONG>(std::ceil(cy + outer)));
    for (LONG y = top; y < bottom; y += kBandRows) {
        const LONG end = std::min(bottom, y + kBandRows);
        // The band's rows nearest to and farthest from the centre line.
        const float nearest = (y <= cy && cy <= end) ? 0.0f : std::min(std::fabs(y - cy), std::fabs(end - cy));
        const float farthest = std::max(std::fabs(y - cy), std::fabs(end - cy));
        if (nearest >= outer) continue;
        const float out = std::sqrt(outer * outer - nearest * nearest);
        const float in = farthest < inner ? std::sqrt(inner * inner - farthest * farthest) : 0.0f;
        const LONG outLeft = static_cast<LONG>(std::floor(cx - out)), outRight = static_cast<LONG>(std::ceil(cx + out));
        const LONG inLeft = static_cast<LONG>(std::ceil(cx - in)), inRight = static_cast<LONG>(std::floor(cx + in));
        if (inLeft >= inRight) {
            RECT band{outLeft, y, outRight, end};
            InvalidateArea(&band);
        } else {
            RECT left{outLeft, y, inLeft, end}, right{inRight, y, outRight, end};
            InvalidateArea(&left);
            InvalidateArea(&right);
        }
    }
}

}  // namespace LOOM
