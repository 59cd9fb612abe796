// A still picture: one picture of a skin, or a bitmap image drawn stretched, unscaled or tiled.
#pragma once

#include "SRefPtr.h"
#include "SWindow.h"

namespace LOOM {

class SImageWnd : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"img"; }

    SImageWnd();
    ~SImageWnd() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"img"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    using SWindow::MeasureDesiredSize;
    SIZE MeasureDesiredSize(const RECT* container) override;
    void ApplyScale(int scale) override;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void PaintImage(IRenderTarget* target);

    int fillMode_ = 0;  // 0 stretched, 1 natural size, 2 tiled, else nothing
    BOOL ownsSkin_ = FALSE;
    int iconIndex_ = 0;
    ISkinObj* imageSkin_ = nullptr;  // owned by the skin pool unless ownsSkin_
    SRefPtr<IBitmap> image_;
    int filterLevel_ = 0;
};

}  // namespace LOOM
