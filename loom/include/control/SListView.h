// A vertical list whose rows are window trees built from an item template and filled by an
// adapter. Only the rows in view exist as windows (item panels); a row that scrolls out goes
// to a recycle list of its template and is handed out again from there. Row positions come
// from an item locator: fixed rows when the template gives an item height, measured rows
// otherwise.
#pragma once

#include "ILvAdapter.h"
#include "control/IListViewItemLocator.h"
#include "control/SIndexedItemView.h"
#include "control/SItemPanel.h"

namespace LOOM {

class SListView : public SIndexedItemView {
public:
    static const wchar_t* StaticClassTag() { return L"listview"; }

    SListView();
    ~SListView() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"listview"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    // Reads the "template" child only.
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    void ApplyScale(int scale) override;
    int GetScrollLineSize(BOOL vertical) override;
    BOOL OnScroll(BOOL vertical, UINT code, int position) override;

    // FALSE without a template (no locator); a null adapter empties the view.
    BOOL SetAdapter(ILvAdapter* adapter) { return AttachAdapter(adapter); }
    ILvAdapter* GetAdapter() const { return adapter_; }
    void SetItemLocator(IListViewItemLocator* locator);
    IListViewItemLocator* GetItemLocator() const { return locator_; }
    void ReloadData() override;
    void OnItemChanged(int index) override;
    void EnsureVisible(int index) override;
    void RefillItem(int index);
    // The items the view shows: the adapter's count, as far as the locator can place them.
    int GetItemCount() const override;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL RowRect(SItemPanel* panel, RECT* rect) const override;
    BOOL HasLocator() const override { return locator_ != nullptr; }
    void SetLocatorAdapter(ILvAdapter* adapter) override { locator_->SetAdapter(adapter); }
    void UpdateScrollRange() override;

private:
    void LayoutVisibleItems();
    // One pass of the layout; FALSE when a measured row changed the total height.
    BOOL LayoutPass();
    void Paint(IRenderTarget* target);
    int PageHeight() const;

    SRefPtr<IListViewItemLocator> locator_;
    ISkinObj* dividerSkin_ = nullptr;  // owned by the skin pool
    SLayoutSize dividerSize_;
    BOOL inLayout_ = FALSE;
};

}  // namespace LOOM
