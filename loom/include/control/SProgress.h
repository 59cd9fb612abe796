// A progress bar: a background picture with a position picture over the filled share of
// [min, max], optionally with the percentage as text.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SProgress : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"progress"; }

    SProgress();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"progress"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    using SWindow::MeasureDesiredSize;
    SIZE MeasureDesiredSize(const RECT* container) override;

    // Clamps the value into [min, max] and repaints.
    BOOL SetValue(int value);
    int GetValue() const { return value_; }
    int GetMin() const { return min_; }
    int GetMax() const { return max_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    LRESULT OnCreate();

    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    int showPercent_ = 0;
    int vertical_ = 0;
    ISkinObj* bkgndSkin_ = nullptr;  // owned by the skin pool
    ISkinObj* posSkin_ = nullptr;    // owned by the skin pool

private:
    void PaintBar(IRenderTarget* target);
};

}  // namespace LOOM
