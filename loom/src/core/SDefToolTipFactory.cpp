#include "SDefToolTipFactory.h"

#include "STipCtrl.h"

namespace LOOM {

IToolTip* SDefToolTipFactory::CreateToolTip(HWND) {
    auto* tip = new STipCtrl();
    if (!tip->Create()) {
        delete tip;
        return nullptr;
    }
    return tip;
}

void SDefToolTipFactory::DestroyToolTip(IToolTip* tip) {
    // The tip deletes itself once its window is gone.
    if (auto* ctrl = static_cast<STipCtrl*>(tip)) ctrl->DestroyWindow();
}

}  // namespace LOOM
