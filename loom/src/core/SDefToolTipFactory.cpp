#include "SDefToolTipFactory.h"

#include <memory>

#include "STipCtrl.h"

namespace LOOM {

IToolTip* SDefToolTipFactory::CreateToolTip(HWND) {
    auto tip = std::make_unique<STipCtrl>();
    if (!tip->Create()) return nullptr;
    // From here the tip's window owns it: it deletes itself once the window is gone.
    return tip.release();
}

void SDefToolTipFactory::DestroyToolTip(IToolTip* tip) {
    // The tip deletes itself once its window is gone.
    if (auto* ctrl = static_cast<STipCtrl*>(tip)) ctrl->DestroyWindow();
}

}  // namespace LOOM
