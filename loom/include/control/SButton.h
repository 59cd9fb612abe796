// A push button: the window skin's four-state picture under the window's text. Space and
// Enter push it on key-down and click it on key-up; its accelerator clicks it too. With
// "animate" the hover picture fades in and out on the container's timeline.
#pragma once

#include "CAccelerator.h"
#include "SWindow.h"

namespace LOOM {

class SButton : public SWindow, public IAcceleratorTarget, public ITimelineHandler {
public:
    static const wchar_t* StaticClassTag() { return L"button"; }

    SButton();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"button"; }
    UINT GetWantedKeys() override { return DLGC_HASSETSEL; }  // the code buttons report to the host
    using SWindow::MeasureDesiredSize;
    SIZE MeasureDesiredSize(const RECT* container) override;
    BOOL RedrawsOnStateChange() override { return TRUE; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    BOOL LoadXml(pugi::xml_node element) override;

    // IAcceleratorTarget: a click, unless the button or an ancestor is disabled.
    BOOL HandleAccelerator(CAccelerator& accelerator) override;
    DWORD GetAccelerator() const { return accel_; }

    // ITimelineHandler: one step of the hover fade.
    void OnTimelineTick() override;
    // 255 while no fade runs.
    int GetFadeAlpha() const { return fadeAlpha_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnStateChanged(DWORD oldState, DWORD newState) override;

private:
    void PaintButton(IRenderTarget* target);
    void SetAccelerator(DWORD accel);
    void StopFade();

    DWORD accel_ = 0;  // modifiers << 16 | virtual key, 0 = none
    int animate_ = 0;
    WORD fadeAlpha_ = 255;  // 255: no fade running
    BYTE fadeStep_ = 25;
};

}  // namespace LOOM
