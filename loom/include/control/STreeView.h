// A tree whose structure lives in a tree adapter: the items reachable through expanded
// branches, one row each, indented by depth, every row a window tree built from the template
// and recycled per template index. Only the rows in view exist as windows.
#pragma once

#include <unordered_map>
#include <vector>

#include "SRefPtr.h"
#include "control/ITreeAdapter.h"
#include "control/SItemViewBase.h"
#include "control/STreeViewItemLocator.h"

namespace LOOM {

class SItemPanel;

class EventTVSelChanging : public EventArgs {
    LOOM_EVENT_CLASS(14000, L"on_treeview_select_changing")
    using EventArgs::EventArgs;
    HSTREEITEM oldSel_ = 0;
    HSTREEITEM newSel_ = 0;
    BOOL cancel_ = FALSE;
};

class EventTVSelChanged : public EventArgs {
    LOOM_EVENT_CLASS(14001, L"on_treeview_select_changed")
    using EventArgs::EventArgs;
    HSTREEITEM oldSel_ = 0;
    HSTREEITEM newSel_ = 0;
};

class STreeView : public SItemViewBase {
public:
    static const wchar_t* StaticClassTag() { return L"treeview"; }

    STreeView();
    ~STreeView() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"treeview"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    int GetScrollLineSize(BOOL vertical) override;
    BOOL OnScroll(BOOL vertical, UINT code, int position) override;

    // Attaches an adapter (null detaches); the rows made for the previous one are destroyed.
    void SetAdapter(ITreeAdapter* adapter);
    ITreeAdapter* GetAdapter() const { return adapter_; }
    ITreeViewItemLocator* GetLocator() const { return locator_; }
    BOOL SelectItem(HSTREEITEM item, BOOL notify = TRUE);
    HSTREEITEM GetSelectedItem() const { return selected_; }
    void EnsureVisible(HSTREEITEM item);
    void UpdateScrollRange();
    void LayoutVisibleItems();
    // The panel showing the item, or null when it is not in view.
    SItemPanel* FindItemPanel(HSTREEITEM item) const;
    // The rows in view, top to bottom.
    std::vector<HSTREEITEM> GetVisibleRows() const;
    using SItemViewBase::GetItemRect;
    BOOL GetItemRect(HSTREEITEM item, RECT* rect) const;

    // The observer's entries.
    void OnBranchChanged(HSTREEITEM item);
    void OnBranchExpandChanged(HSTREEITEM item, BOOL wasExpanded, BOOL isExpanded);

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL RowRect(SItemPanel* panel, RECT* rect) const override { return GetItemRect(ItemOf(panel), rect); }
    SItemPanel* SelectedPanel() const override { return FindItemPanel(selected_); }
    void OnRowClick(SItemPanel* panel) override;
    void OnRowDbClick(SItemPanel* panel) override;
    void OnPressBesideRows() override;
    void HandleKey(UINT key) override;
    BOOL HasAdapter() const override { return adapter_ != nullptr; }
    void DetachAdapter() override;

private:
    void Paint(IRenderTarget* target);
    HSTREEITEM ItemOf(SItemPanel* panel) const;
    void SelectByKey(HSTREEITEM item);

    SRefPtr<ITreeAdapter> adapter_;
    SRefPtr<ITvDataSetObserver> observer_;
    SRefPtr<ITreeViewItemLocator> locator_;
    std::unordered_map<HSTREEITEM, Row> map_;
    HSTREEITEM selected_ = 0;
    int layoutDepth_ = 0;
    int layoutPosition_ = 0;  // the vertical position the rows were laid out for
};

}  // namespace LOOM
