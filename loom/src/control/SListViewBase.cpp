/*
 * Equips an indexed item view with what a list of rows needs: an item template, a locator for the
 * rows and a divider between them. LoadTemplate builds the locator from the template element and
 * the divider size, and SetItemLocator gives it the adapter and scale before the data is reloaded.
 */
#include "control/SListViewBase.h"

#include "SNamedValueResolve.h"
#include "control/SListViewItemLocator.h"

namespace LOOM {

HRESULT SListViewBase::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"dividerSkin")) {
        ApplySkinAttr(dividerSkin_, value);
        if (!loading) Invalidate();
        return loading ? S_FALSE : S_OK;
    }
    if (AttributeNameIs(name, L"dividerSize")) {
        // Read by the locator when the template is loaded, so it must come before it.
        dividerSize_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    return SIndexedItemView::ApplyAttribute(name, value, loading);
}

void SListViewBase::LoadTemplate(pugi::xml_node element) {
    // Set before the locator, whose arrival triggers ReloadData.
    SetTemplate(element);
    SetItemLocator(MakeListViewItemLocator(element, dividerSize_));
}

void SListViewBase::SetItemLocator(IListViewItemLocator* locator) {
    locator_ = locator;
    if (locator) {
        locator->SetAdapter(adapter_);
        locator->SetScale(GetScale());
    }
    ReloadData();
}

int SListViewBase::GetScrollLineSize(BOOL vertical) {
    return locator_ ? locator_->GetLineSize() : SIndexedItemView::GetScrollLineSize(vertical);
}

void SListViewBase::ApplyColorize(COLORREF colour) {
    SIndexedItemView::ApplyColorize(colour);
    if (dividerSkin_) dividerSkin_->Colorize(colour);
}

void SListViewBase::ApplyScale(int scale) {
    SIndexedItemView::ApplyScale(scale);
    RescaleSkin(dividerSkin_, scale);
    // Only the locator learns the new scale here; this method starts no reload or layout itself.
    if (locator_) locator_->SetScale(scale);
}

}  // namespace LOOM
