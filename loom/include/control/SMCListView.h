// The adapter list view with a header: the header names the columns, and inside every row
// the window that shows a column lies under that column's heading and follows its width,
// visibility and order. Rows scroll vertically; rows and header together horizontally.
#pragma once

#include "SRefPtr.h"
#include "control/IColumnAdapter.h"
#include "control/IListViewItemLocator.h"
#include "control/SHeaderCtrl.h"
#include "control/SItemViewBase.h"

namespace LOOM {

class SItemPanel;

class SMCListView : public SItemViewBase {
public:
    static const wchar_t* StaticClassTag() { return L"mclistview"; }

    SMCListView();
    ~SMCListView() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"mclistview"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    void ArrangeChildren() override;
    void ApplyScale(int scale) override;
    int GetScrollLineSize(BOOL vertical) override;
    BOOL OnScroll(BOOL vertical, UINT code, int position) override;

    // FALSE without a template (no locator); null empties the view.
    BOOL SetAdapter(IColumnAdapter* adapter);
    IColumnAdapter* GetAdapter() const { return adapter_; }
    void SetItemLocator(IListViewItemLocator* locator);
    IListViewItemLocator* GetItemLocator() const { return locator_; }
    SHeaderCtrl* GetHeader() const { return header_; }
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
    void UpdateScrollRange();
    void PlaceHeader();

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL RowRect(SItemPanel* panel, RECT* rect) const override;
    SItemPanel* SelectedPanel() const override { return FindItemPanel(selected_); }
    void OnRowClick(SItemPanel* panel) override;
    void OnPressBesideRows() override { SelectItem(-1, true); }
    void HandleKey(UINT key) override;
    BOOL HasAdapter() const override { return adapter_ != nullptr; }

private:
    int Count() const { return adapter_ ? adapter_->GetCount() : 0; }
    int HeaderHeight() const;
    RECT ListArea() const;
    void LayoutVisibleItems();
    BOOL LayoutPass();
    // Puts each column's window of the row under its heading.
    void PlaceColumns(SItemPanel* panel, int rowHeight);
    bool LayoutColumns(EventArgs* args);
    bool HandleHeaderClick(EventArgs* args);
    void Paint(IRenderTarget* target);
    void SelectByKey(int index);

    SRefPtr<IColumnAdapter> adapter_;
    SRefPtr<ILvDataSetObserver> observer_;
    SRefPtr<IListViewItemLocator> locator_;
    int firstVisible_ = -1;
    int selected_ = -1;
    ISkinObj* dividerSkin_ = nullptr;  // owned by the skin pool
    SLayoutSize dividerSize_;
    BOOL dataInvalidated_ = TRUE;
    SHeaderCtrl* header_ = nullptr;  // a child: the window tree owns it
    SLayoutSize headerHeight_{25.0f, SLayoutSize::dp};
    int hotTrack_ = 0;
};

}  // namespace LOOM
