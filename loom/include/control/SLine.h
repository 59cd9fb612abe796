// A straight line across the window: along its top, down its left side, or corner to corner.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SLine : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"hr"; }

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"hr"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    enum Mode { kHorizontal = 0, kVertical = 1, kTilt = 2 };

    void PaintLine(IRenderTarget* target);

    int lineStyle_ = PS_SOLID;
    int lineWidth_ = 1;
    COLORREF lineColour_ = 0xFF000000;
    int mode_ = kHorizontal;
};

}  // namespace LOOM
