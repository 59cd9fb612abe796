// A vertical list whose rows are window trees built from an item template and filled by an
// adapter. Only the rows in view exist as windows (item panels); a row that scrolls out goes
// to a recycle list of its template and is handed out again from there. Row positions come
// from an item locator: fixed rows when the template gives an item height, measured rows
// otherwise.
#pragma once

#include <deque>
#include <vector>

#include "ILvAdapter.h"
#include "SXml.h"
#include "control/IItemContainer.h"
#include "control/IListViewItemLocator.h"
#include "control/ListViewEvents.h"
#include "control/SItemPanel.h"
#include "control/SPanel.h"

namespace LOOM {

class SListViewDataSetObserver;

class SListView : public SPanel, public IItemContainer {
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
    BOOL UpdateCursor(POINT point) override;
    BOOL QueryTipInfo(POINT point, WindowTipInfo* info) override;
    UINT GetWantedKeys() override { return wantTab_ ? 0xFFFF : (kWantSystemKeys | DLGC_WANTARROWS); }
    int RetranslateTexts() override;
    void ApplyScale(int scale) override;
    int GetScrollLineSize(BOOL vertical) override;
    BOOL OnScroll(BOOL vertical, UINT code, int position) override;

    // FALSE without a template (no locator); a null adapter empties the view.
    BOOL SetAdapter(ILvAdapter* adapter);
    ILvAdapter* GetAdapter() const { return adapter_; }
    void SetItemLocator(IListViewItemLocator* locator);
    IListViewItemLocator* GetItemLocator() const { return locator_; }
    void ReloadData();
    // Marks the rows for rebuilding at the next paint.
    void InvalidateData();
    void OnItemChanged(int index);
    void SelectItem(int index, bool notify = false);
    int GetSel() const { return selected_; }
    void EnsureVisible(int index);
    SItemPanel* FindItemPanel(int index);
    // The visible row under a point of the view; the point becomes row coordinates.
    SItemPanel* HitTestItem(POINT& point);
    void RefillItem(int index);
    void BroadcastToItems(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    int GetFirstVisibleItem() const { return firstVisible_; }
    int GetVisibleItemCount() const { return static_cast<int>(visible_.size()); }
    // The items the view shows: the adapter's count, as far as the locator can place them.
    int GetItemCount();
    pugi::xml_node GetTemplate() const { return template_.first_child(); }

    // IItemContainer.
    void SetItemCapture(SItemPanel* panel, BOOL capture) override;
    BOOL GetItemRect(SItemPanel* panel, RECT& rect) override;
    BOOL DefersItemRedraw() override { return TRUE; }
    void RequestItemRelayout(SItemPanel*) override {}

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    struct ItemInfo {
        SItemPanel* panel;
        int templateIndex;
    };

    void LayoutVisibleItems();
    // One pass of the layout; FALSE when a measured row changed the total height.
    BOOL LayoutPass();
    void UpdateScrollRange();
    SItemPanel* TakePanel(int index, int templateIndex, std::vector<ItemInfo>& old, int oldFirst);
    void PutAway(const ItemInfo& item);
    void DestroyAllPanels();
    bool HandleItemClick(EventArgs* args);
    void Paint(IRenderTarget* target);
    BOOL HandleMouse(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void HandleKeyDown(UINT key, WPARAM wParam, LPARAM lParam);
    void SelectByKey(int index);
    // Sends a key or character message to the selected row; FALSE when no row took it.
    BOOL PassToSelectedRow(UINT message, WPARAM wParam, LPARAM lParam);
    void SetHoverPanel(SItemPanel* panel, WPARAM wParam, POINT local);
    int PageHeight() const;

    SRefPtr<ILvAdapter> adapter_;
    SRefPtr<SListViewDataSetObserver> observer_;
    SRefPtr<IListViewItemLocator> locator_;
    int firstVisible_ = -1;
    std::vector<ItemInfo> visible_;
    SItemPanel* capturePanel_ = nullptr;
    int selected_ = -1;
    SItemPanel* hoverPanel_ = nullptr;
    BOOL dataInvalidated_ = FALSE;
    std::vector<std::deque<SItemPanel*>> recycle_;
    SXmlDoc template_;
    ISkinObj* dividerSkin_ = nullptr;  // owned by the skin pool
    SLayoutSize dividerSize_;
    BOOL wantTab_ = FALSE;
    BOOL inLayout_ = FALSE;
};

// Passes the adapter's change notices to its view; the view detaches it when it goes.
class SListViewDataSetObserver : public TObjRefImpl<ILvDataSetObserver> {
public:
    explicit SListViewDataSetObserver(SListView* view) : view_(view) {}
    void Detach() { view_ = nullptr; }
    void OnDataChanged() override;
    void OnDataInvalidated() override;
    void OnItemChanged(int position) override;

private:
    SListView* view_;
};

}  // namespace LOOM
