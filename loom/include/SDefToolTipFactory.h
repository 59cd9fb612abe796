// The tool-tip factory the application starts with: one STipCtrl per host window.
#pragma once

#include "IToolTip.h"

namespace LOOM {

class SDefToolTipFactory : public IToolTipFactory {
public:
    SDefToolTipFactory() = default;
    virtual ~SDefToolTipFactory() = default;

    // Null when the tip's window cannot be made.
    IToolTip* CreateToolTip(HWND host) override;
    void DestroyToolTip(IToolTip* tip) override;
};

}  // namespace LOOM
