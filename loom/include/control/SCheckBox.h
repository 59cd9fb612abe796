// A check box: an eight-picture box left of the text. A click inside it or Space toggles it.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SCheckBox : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"check"; }

    SCheckBox();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"check"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    UINT GetWantedKeys() override { return DLGC_HASSETSEL; }  // the code buttons report to the host
    using SWindow::MeasureDesiredSize;
    SIZE MeasureDesiredSize(const RECT* container) override;
    BOOL RedrawsOnStateChange() override { return TRUE; }
    RECT GetTextArea() const override;
    void PaintFocus(IRenderTarget* target) override;
    void ApplyScale(int scale) override;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    SIZE BoxSize() const;
    RECT BoxRect() const;

    ISkinObj* boxSkin_;    // owned by the skin pool
    ISkinObj* focusSkin_;  // owned by the skin pool
};

}  // namespace LOOM
