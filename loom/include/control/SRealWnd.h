// Room in a window tree for a native child window that the application's real-window handler
// makes, places and destroys; the element keeps the window's class, name, styles and a copy
// of its "params" child for the handler to read.
#pragma once

#include "SWindow.h"
#include "SXml.h"

namespace LOOM {

class SRealWnd : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"realwnd"; }

    SRealWnd();
    ~SRealWnd() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"realwnd"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    BOOL LoadXml(pugi::xml_node element) override;
    BOOL ApplyLayoutRect(const RECT* rect) override;
    BOOL RedrawsOnStateChange() override { return FALSE; }

    const TStringT<wchar_t>& GetWndClass() const { return wndClass_; }
    const TStringT<wchar_t>& GetWndName() const { return wndName_; }
    DWORD GetWndStyle() const { return wndStyle_; }
    DWORD GetWndExStyle() const { return wndExStyle_; }
    // The element's "params" child, or an empty node.
    pugi::xml_node GetParams() const { return params_.first_child(); }
    HWND GetRealHwnd() const { return hwnd_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // FALSE when there is no handler or it made no window.
    BOOL CreateRealWnd();
    void OnShow(BOOL show, UINT reason);
    void OnDestroy();

    TStringT<wchar_t> wndClass_;
    TStringT<wchar_t> wndName_;
    DWORD wndStyle_ = WS_CHILD;
    DWORD wndExStyle_ = 0;
    SXmlDoc params_;
    int init_ = 0;
    HWND hwnd_ = nullptr;
    BOOL loading_ = FALSE;
};

}  // namespace LOOM
