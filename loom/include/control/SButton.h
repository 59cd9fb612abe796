// A push button: the window skin's four-state picture under the window's text. Space and
// Enter push it on key-down and click it on key-up.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SButton : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"button"; }

    SButton();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"button"; }
    UINT GetWantedKeys() override { return DLGC_HASSETSEL; }  // the code buttons report to the host
    using SWindow::MeasureDesiredSize;
    SIZE MeasureDesiredSize(const RECT* container) override;
    BOOL RedrawsOnStateChange() override { return TRUE; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void PaintButton(IRenderTarget* target);
};

}  // namespace LOOM
