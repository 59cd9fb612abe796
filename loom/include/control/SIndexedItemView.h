// What the item views of numbered items (list view, multi-column list view, tile view) share
// beyond the rows: a list adapter whose change notices reach the view through one observer,
// the selected index with its events, the first visible row, the rows taken and filled for
// the items in view, and the keyboard's selection moves.
#pragma once

#include "ILvAdapter.h"
#include "SRefPtr.h"
#include "control/ListViewEvents.h"
#include "control/SItemViewBase.h"

namespace LOOM {

class SIndexedItemView;

// Passes the adapter's change notices to its view; the view detaches it when it goes.
class SListViewDataSetObserver : public TObjRefImpl<ILvDataSetObserver> {
public:
    explicit SListViewDataSetObserver(SIndexedItemView* view) : view_(view) {}
    void Detach() { view_ = nullptr; }
    void OnDataChanged() override;
    void OnDataInvalidated() override;
    void OnItemChanged(int position) override;

private:
    SIndexedItemView* view_;
};

class SIndexedItemView : public SItemViewBase {
public:
    SIndexedItemView();
    ~SIndexedItemView() override;

    virtual void ReloadData() = 0;
    // Marks the rows for rebuilding at the next paint.
    void InvalidateData();
    virtual void OnItemChanged(int index) = 0;
    virtual void EnsureVisible(int index) = 0;
    // The items the view shows.
    virtual int GetItemCount() const { return adapter_ ? adapter_->GetCount() : 0; }
    void SelectItem(int index, bool notify = false);
    int GetSel() const { return selected_; }
    // The shown row of that item; null for an item out of range or out of view.
    SItemPanel* FindItemPanel(int index) const;
    int GetFirstVisibleItem() const { return firstVisible_; }
    int GetVisibleItemCount() const { return static_cast<int>(visible_.size()); }

protected:
    virtual BOOL HasLocator() const = 0;
    virtual void SetLocatorAdapter(ILvAdapter* adapter) = 0;
    virtual void UpdateScrollRange() = 0;
    // The item the arrow keys go to from an item (a line up or down).
    virtual int ItemAbove(int index) const { return index - 1; }
    virtual int ItemBelow(int index) const { return index + 1; }

    // FALSE without a locator (no template); the old adapter's rows go, a null adapter empties
    // the view, a new one gets the template and the observer and its rows are laid out.
    BOOL AttachAdapter(ILvAdapter* adapter);
    // The row for an item in view: the panel it had when that stays in view with the same
    // template (taken out of old, whose entries are the rows from oldFirst on), else one from the
    // recycle list; it gets the hover and selected bits, the place when given, and its content.
    Row ShowRow(int index, int hoverIndex, std::vector<Row>& old, int oldFirst, const RECT* place);
    void SelectByKey(int index);

    SItemPanel* SelectedPanel() const override { return FindItemPanel(selected_); }
    void OnRowClick(SItemPanel* panel) override;
    void HandleKey(UINT key) override;
    BOOL HasAdapter() const override { return adapter_ != nullptr; }
    void DetachAdapter() override;

    SRefPtr<ILvAdapter> adapter_;
    SRefPtr<SListViewDataSetObserver> observer_;
    int firstVisible_ = -1;
    int selected_ = -1;
    BOOL dataInvalidated_ = FALSE;
};

}  // namespace LOOM
