// The items of a list adapter as equal tiles in rows, as many columns as fit the view's width,
// scrolling vertically. Every tile is a window tree built from the template, recycled per
// template index; only the tiles in view exist as windows.
#pragma once

#include "ILvAdapter.h"
#include "SRefPtr.h"
#include "control/SItemViewBase.h"
#include "control/STileViewItemLocator.h"

namespace LOOM {

class SItemPanel;

class STileView : public SItemViewBase {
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
    BOOL SetAdapter(ILvAdapter* adapter);
    ILvAdapter* GetAdapter() const { return adapter_; }
    void SetItemLocator(STileViewItemLocator* locator);
    STileViewItemLocator* GetItemLocator() const { return locator_; }
    void ReloadData();
    void InvalidateData();
    void OnItemChanged(int index);
    void SelectItem(int index, bool notify = false);
    int GetSel() const { return selected_; }
    void EnsureVisible(int index);
    using SItemViewBase::GetItemRect;
    RECT GetItemRect(int index) const;
    SItemPanel* FindItemPanel(int index) const { return FindIndexPanel(index); }
    int GetFirstVisibleItem() const { return firstVisible_; }
    int GetVisibleItemCount() const { return static_cast<int>(visible_.size()); }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL RowRect(SItemPanel* panel, RECT* rect) const override;
    SItemPanel* SelectedPanel() const override { return FindItemPanel(selected_); }
    void OnRowClick(SItemPanel* panel) override;
    void HandleKey(UINT key) override;
    BOOL HasAdapter() const override { return adapter_ != nullptr; }

private:
    int Count() const { return adapter_ ? adapter_->GetCount() : 0; }
    void LayoutVisibleItems();
    void UpdateScrollRange();
    void Paint(IRenderTarget* target);
    void SelectByKey(int index);
    int PageHeight() const;

    SRefPtr<ILvAdapter> adapter_;
    SRefPtr<ILvDataSetObserver> observer_;
    SRefPtr<STileViewItemLocator> locator_;
    int firstVisible_ = -1;
    int selected_ = -1;
    SLayoutSize margin_;
    BOOL dataInvalidated_ = FALSE;
};

}  // namespace LOOM
