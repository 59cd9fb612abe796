#include "control/ext/SLoading.h"

#include <cwchar>

namespace LOOM {

BOOL SLoading::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"loading") == 0) || SWindow::IsClassName(name);
}

void SLoading::OnTimelineTick() {
    if (!animSkin_) return;
    int steps = animSkin_->GetPartCount();
    if (steps <= 0) return;
    currentStep_ = (currentStep_ + 1) % steps;
    Invalidate();
}

}  // namespace LOOM
