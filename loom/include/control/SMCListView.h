// The adapter list view with a header: the header names the columns, and inside every row
// the window that shows a column lies under that column's heading and follows its width,
// visibility and order. Rows scroll vertically; rows and header together horizontally.
#pragma once

#include "SRefPtr.h"
#include "control/IColumnAdapter.h"
#include "control/IListViewItemLocator.h"
#include "control/SHeaderCtrl.h"
#include "control/SIndexedItemView.h"

namespace LOOM {

class SItemPanel;

class SMCListView : public SIndexedItemView {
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
    BOOL SetAdapter(IColumnAdapter* adapter) { return AttachAdapter(adapter); }
    // The adapter it was given is a column adapter.
    IColumnAdapter* GetAdapter() const { return static_cast<IColumnAdapter*>(adapter_.Get()); }
    void SetItemLocator(IListViewItemLocator* locator);
    IListViewItemLocator* GetItemLocator() const { return locator_; }
    SHeaderCtrl* GetHeader() const { return header_; }
    void ReloadData() override;
    void OnItemChanged(int index) override;
    void EnsureVisible(int index) override;
    using SItemViewBase::GetItemRect;
    RECT GetItemRect(int index) const;
    void UpdateScrollRange() override;
    void PlaceHeader();

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL RowRect(SItemPanel* panel, RECT* rect) const override;
    void OnPressBesideRows() override { SelectItem(-1, true); }
    BOOL HasLocator() const override { return locator_ != nullptr; }
    void SetLocatorAdapter(ILvAdapter* adapter) override { locator_->SetAdapter(adapter); }

private:
    int HeaderHeight() const;
    RECT ListArea() const;
    void LayoutVisibleItems();
    BOOL LayoutPass();
    // Puts each column's window of the row under its heading.
    void PlaceColumns(SItemPanel* panel, int rowHeight);
    // The scroll range and the header after a change of size or columns; every shown row as
    // wide as the header, its column windows placed when asked.
    void FitRowsToHeader(bool placeColumns);
    bool LayoutColumns(EventArgs* args);
    bool HandleHeaderClick(EventArgs* args);
    void Paint(IRenderTarget* target);

    SRefPtr<IListViewItemLocator> locator_;
    ISkinObj* dividerSkin_ = nullptr;  // owned by the skin pool
    SLayoutSize dividerSize_;
    SHeaderCtrl* header_ = nullptr;  // a child: the window tree owns it
    SLayoutSize headerHeight_{25.0f, SLayoutSize::dp};
    int hotTrack_ = 0;
};

}  // namespace LOOM
