// One page of a tab control: a plain container with a title and an icon index for its tab.
// A page starts hidden; the tab control shows the selected one.
#pragma once

#include "STranslatedText.h"
#include "SWindow.h"

namespace LOOM {

class STabPage : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"page"; }

    STabPage();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"page"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    // The page's "tip" belongs to its tab, which the tab control shows.
    BOOL QueryTipInfo(POINT, WindowTipInfo*) override { return FALSE; }

    TStringT<wchar_t> GetTitle(BOOL raw = FALSE) const { return title_.GetText(raw); }
    void SetTitle(const wchar_t* title) { title_.SetText(title); }
    void RetranslateTitle() { title_.Retranslate(); }
    // -1: the tab control draws the icon of the page's own index.
    int GetIconIndex() const { return iconIndex_; }

private:
    STranslatedText title_;
    int iconIndex_ = -1;
};

}  // namespace LOOM
