// A two-state toggle (as the expander of a tree): a six-picture skin, normal, hover and pushed
// for each of the two states. A click inside flips it.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SToggle : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"toggle"; }

    SToggle();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"toggle"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    using SWindow::MeasureDesiredSize;
    SIZE MeasureDesiredSize(const RECT* container) override;
    BOOL RedrawsOnStateChange() override { return TRUE; }

    BOOL GetToggle() const { return toggled_ != 0; }
    void SetToggle(BOOL toggled);
    // The picture for the state: 2 pushed, else the hover bit; 3 more when toggled.
    int TogglePart() const;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Paint(IRenderTarget* target);

    int toggled_ = 0;
    ISkinObj* toggleSkin_;  // owned by the skin pool
};

}  // namespace LOOM
