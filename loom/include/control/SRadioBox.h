// A radio box: siblings under one parent form a group in which one box is checked. A click
// or a focus change by the user checks it; nothing but another box of the group unchecks it.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SRadioBox : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"radio"; }

    SRadioBox();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"radio"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    BOOL GroupsSiblings() override { return TRUE; }
    SWindow* GetCheckedSibling() override;
    using SWindow::MeasureDesiredSize;
    SIZE MeasureDesiredSize(const RECT* container) override;
    BOOL RedrawsOnStateChange() override { return TRUE; }
    RECT GetTextArea() const override;
    void PaintFocus(IRenderTarget* target) override;
    void ApplyScale(int scale) override;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnStateChanging(DWORD oldState, DWORD newState) override;

private:
    enum Align { kNear = 0, kCenter = 1, kFar = 2 };

    SIZE BoxSize() const;
    RECT IconRect() const;

    ISkinObj* boxSkin_;    // owned by the skin pool
    ISkinObj* focusSkin_;  // owned by the skin pool
    int iconAlign_ = kNear;
    int iconValign_ = kCenter;
};

}  // namespace LOOM
