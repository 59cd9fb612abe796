// A hyperlink: text that answers the mouse only where it is drawn, and opens its href when
// clicked.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SLink : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"link"; }

    SLink();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"link"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    BOOL LoadXml(pugi::xml_node element) override;
    BOOL UpdateCursor(POINT point) override;
    void RenderText(IRenderTarget* target, const wchar_t* text, int length, RECT* rect, UINT format) override;

    // Where the text was last drawn.
    RECT GetTextRect() const { return textRect_; }
    const TStringT<wchar_t>& GetHref() const { return href_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    BOOL OnText(POINT point) const { return PtInRect(&textRect_, point); }
    void OpenHref();

    RECT textRect_{};
    TStringT<wchar_t> href_;
};

}  // namespace LOOM
