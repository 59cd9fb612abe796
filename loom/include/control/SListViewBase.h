// What the two list views (the list view and the multi-column list view) share beyond the
// numbered rows: rows placed by a list item locator made from the "template" element, and a
// divider skin drawn below every row.
#pragma once

#include "control/IListViewItemLocator.h"
#include "control/SIndexedItemView.h"

namespace LOOM {

class SListViewBase : public SIndexedItemView {
public:
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    void ApplyScale(int scale) override;
    int GetScrollLineSize(BOOL vertical) override;

    void SetItemLocator(IListViewItemLocator* locator);
    IListViewItemLocator* GetItemLocator() const { return locator_; }

protected:
    BOOL HasLocator() const override { return locator_ != nullptr; }
    void SetLocatorAdapter(ILvAdapter* adapter) override { locator_->SetAdapter(adapter); }
    // Keeps the template and installs the locator it asks for.
    void LoadTemplate(pugi::xml_node element);

    SRefPtr<IListViewItemLocator> locator_;
    ISkinObj* dividerSkin_ = nullptr;  // owned by the skin pool
    SLayoutSize dividerSize_;
};

}  // namespace LOOM
