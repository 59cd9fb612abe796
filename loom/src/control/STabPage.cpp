/*
 * Holds a page's title and icon index, read from attributes, for STabCtrl to draw on the tab;
 * other attributes go to SWindow.
 */
#include "control/STabPage.h"

#include <cwchar>

#include "SNamedValueResolve.h"
#include "control/ControlValues.h"

namespace LOOM {

// Starts hidden, so STabCtrl has to show just the selected page after loading.
STabPage::STabPage() : title_(this) { SetAttrBit(kAttrVisible, FALSE); }

BOOL STabPage::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"page") == 0) || SWindow::IsClassName(name);
}

HRESULT STabPage::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"title")) {
        title_.SetText(ResolveStringValue(value));
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"iconIndex")) {
        iconIndex_ = ReadControlInt(value);
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

}  // namespace LOOM
