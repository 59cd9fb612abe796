// The items of a list adapter as equal tiles in rows, as many columns as fit the view's width,
// scrolling vertically. Every tile is a window tree built from the template, recycled per
// template index; only the tiles in view exist as windows.
#pragma once

#include "ILvAdapter.h"
#include "SRefPtr.h"
#include "control/SIndexedItemView.h"
#include "control/STileViewItemLocator.h"

namespace LOOM {

class SItemPanel;

class STileView : public SIndexedItemView {
public:
    static const wchar_t* StaticClassTag() { return L"tileview"; }

    STileView();
    ~STileView() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"tileview"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    void ApplyScale(int scale) override;
    int GetScrollLineSize(BOOL vertical) override;
    BOOL OnScroll(BOOL vertical, UINT code, int position) override;

    // FALSE without a template (no locator); null empties the view.
    BOOL SetAdapter(ILvAdapter* adapter) { return AttachAdapter(adapter); }
    ILvAdapter* GetAdapter() const { return adapter_; }
    void SetItemLocator(STileViewItemLocator* locator);
    STileViewItemLocator* GetItemLocator() const { return locator_; }
    void ReloadData() override;
    void OnItemChanged(int index) override;
    void EnsureVisible(int index) override;
    using SItemViewBase::GetItemRect;
    RECT GetItemRect(int index) const;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL RowRect(SItemPanel* panel, RECT* rect) const override;
    void HandleKey(UINT key) override;
    BOOL HasLocator() const override { return locator_ != nullptr; }
    void SetLocatorAdapter(ILvAdapter* adapter) override { locator_->SetAdapter(adapter); }
    void UpdateScrollRange() override;
    int ItemAbove(int index) const override { return locator_->ItemAbove(index); }
    int ItemBelow(int index) const override { return locator_->ItemBelow(index); }

private:
    void LayoutVisibleItems();
    void Paint(IRenderTarget* target);
    int PageHeight() const;

    SRefPtr<STileViewItemLocator> locator_;
    SLayoutSize margin_;
};

}  // namespace LOOM
