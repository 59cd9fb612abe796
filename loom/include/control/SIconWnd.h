// An icon drawn stretched over the client area. The control owns its icon and destroys it
// when it is replaced and with the control.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SIconWnd : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"icon"; }

    SIconWnd() = default;
    ~SIconWnd() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"icon"; }
    // "src": name:size of an icon resource.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    using SWindow::MeasureDesiredSize;
    // Twice the icon's hot spot; (0, 0) without an icon.
    SIZE MeasureDesiredSize(const RECT* container) override;

    // Takes ownership of the icon (null: none) and repaints.
    void SetIcon(HICON icon);
    HICON GetIcon() const { return icon_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    HICON icon_ = nullptr;
};

}  // namespace LOOM
