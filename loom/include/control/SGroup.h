// A group box: an etched rounded frame of two outlines with the title set into its top edge;
// the content starts below a header band.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SGroup : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"group"; }

    SGroup();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"group"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    RECT GetContentArea() const override;
    using SWindow::GetContentArea;
    using SWindow::MeasureDesiredSize;
    SIZE MeasureDesiredSize(int width, int height) override;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Paint(IRenderTarget* target);
    void DrawOutline(IRenderTarget* target, const RECT* rect, COLORREF colour, int radius);

    COLORREF colorLine1_ = 0xFFF0F0F0;
    COLORREF colorLine2_ = 0xFFA0A0A0;
    SLayoutSize round_{4.0f, SLayoutSize::dp};
    SLayoutSize headerHeight_{20.0f, SLayoutSize::dp};
};

}  // namespace LOOM
