/*
 * Connects a list view to its adapter and keeps rows, selection and keyboard moves in step with
 * item indexes. Changes in the data arrive through a reference-counted observer. ShowRow turns an
 * index into a filled panel, reusing one from the previous rows or from the recycle lists.
 * visible_ holds consecutive items from firstVisible_ on, and selected_ is an item index or -1, so
 * the selection outlives the panel that shows it.
 */
#include "control/SIndexedItemView.h"

#include "SLog.h"
#include "control/SItemPanel.h"

namespace LOOM {

namespace {

// Forced repaints while the thumb is dragged come at most this often.
constexpr int kTrackRepaintMs = 40;

}  // namespace

void SListViewDataSetObserver::OnDataChanged() {
    if (view_) view_->ReloadData();
}

void SListViewDataSetObserver::OnDataInvalidated() {
    if (view_) view_->InvalidateData();
}

void SListViewDataSetObserver::OnItemChanged(int position) {
    if (view_) view_->OnItemChanged(position);
}

SIndexedItemView::SIndexedItemView() {
    observer_ = MakeRef<SListViewDataSetObserver>(this);
    updateInterval_ = kTrackRepaintMs;
    eventSet_.RegisterEvent(EventLVSelChanging::EventID, L"on_listview_select_changing");
    eventSet_.RegisterEvent(EventLVSelChanged::EventID, L"on_listview_select_changed");
}

SIndexedItemView::~SIndexedItemView() {
    // Detaching comes first because the observer is reference-counted and may outlive the view;
    // its callbacks test view_ before they use it.
    observer_->Detach();
    if (adapter_) adapter_->RemoveObserver(observer_);
}

BOOL SIndexedItemView::AttachAdapter(ILvAdapter* adapter) {
    if (!HasLocator()) {
        LOOM_LOG(kLogWarning, "LOOM::SIndexedItemView::AttachAdapter", "\"%S\" without a template takes no adapter",
                 GetClassTag());
        return FALSE;
    }
    if (adapter_) {
        // The old adapter's rows must go before the new adapter is set, since their panels were
        // filled from its data and sorted by its templates.
        adapter_->RemoveObserver(observer_);
        DestroyAllPanels();
        firstVisible_ = -1;
    }
    adapter_ = adapter;
    SetLocatorAdapter(adapter);
    if (!adapter) {
        firstVisible_ = -1;
        selected_ = -1;
        UpdateScrollRange();
        return TRUE;
    }
    // The adapter sees the template before it is asked how many templates it has, and the recycle
    // lists must exist before ReloadData shows rows.
    adapter->OnTemplateSet(GetTemplate());
    adapter->AddObserver(observer_);
    const int templates = adapter->GetTemplateCount();
    if (templates < 1) {
        LOOM_LOG(kLogError, "LOOM::SIndexedItemView::AttachAdapter", "adapter reports %d templates; 1 is used", templates);
    }
    ResetRecycleLists(templates);
    ReloadData();
    return TRUE;
}

void SIndexedItemView::DetachAdapter() {
    // The panels are left alone here; the WM_DESTROY handling destroys them right after this call.
    if (adapter_) adapter_->RemoveObserver(observer_);
    adapter_ = nullptr;
    firstVisible_ = -1;
}

void SIndexedItemView::InvalidateData() {
    // Only marks the data as stale and asks for a repaint, so several calls in a row cost no
    // reload each.
    dataInvalidated_ = TRUE;
    Invalidate();
}

// Rows.

SIndexedItemView::Row SIndexedItemView::ShowRow(int index, int hoverIndex, std::vector<Row>& old, int oldFirst,
                                                const RECT* place) {
    // The state is worked out afresh from the indexes, because the panel may have shown another
    // item before.
    const DWORD state = (index == hoverIndex ? DWORD{kItemHover} : 0u) | (index == selected_ ? DWORD{kItemSelected} : 0u);
    const int templates = GetRecycleListCount();
    int templateIndex = adapter_->GetTemplateIndex(index, state);
    if (templateIndex < 0 || templateIndex >= templates) {
        LOOM_LOG(kLogError, "LOOM::SIndexedItemView::ShowRow", "item %d: template %d of %d; 0 is used", index,
                 templateIndex, templates);
        templateIndex = 0;
    }
    SItemPanel* panel = nullptr;
    // Position of the item among the previously shown rows: with oldFirst 10, item 12 sits in slot
    // 2. The panel is kept only if its template is still the same.
    const int slot = index - oldFirst;
    if (oldFirst >= 0 && slot >= 0 && slot < static_cast<int>(old.size()) && old[static_cast<size_t>(slot)].panel &&
        old[static_cast<size_t>(slot)].templateIndex == templateIndex) {
        panel = old[static_cast<size_t>(slot)].panel;
        // The emptied slot shows that the panel is in use again, so the caller must not put it
        // away with the leftovers.
        old[static_cast<size_t>(slot)].panel = nullptr;
    } else {
        panel = TakePanel(templateIndex);
    }
    panel->SetItemIndex(index);
    panel->SetVisible(TRUE, FALSE);
    if (place) panel->Move(place);
    // Muted, so that bringing a reused panel up to date does not reach subscribers as a change of
    // state.
    panel->GetEventSet()->SetMuted(true);
    panel->ChangeItemState(state, (kItemHover | kItemSelected) & ~state);
    panel->GetEventSet()->SetMuted(false);
    if (state & kItemHover) hoverPanel_ = panel;
    // The adapter fills the panel after place and state are set; the colour follows, so that it
    // also reaches windows the adapter has just added.
    adapter_->GetView(index, panel, GetTemplate());
    panel->ColorizeTree(GetColorize());
    return Row{panel, templateIndex};
}

SItemPanel* SIndexedItemView::FindItemPanel(int index) const {
    if (index < 0 || firstVisible_ < 0 || index >= GetItemCount()) return nullptr;
    // With firstVisible_ at 3, item 5 is at offset 2; an item outside the shown rows gives null.
    const int offset = index - firstVisible_;
    if (offset < 0 || offset >= GetVisibleItemCount()) return nullptr;
    return visible_[static_cast<size_t>(offset)].panel;
}

// Selection.

void SIndexedItemView::SelectItem(int index, bool notify) {
    if (!adapter_ || index >= GetItemCount()) return;
    if (index < 0) index = -1;
    const int previous = selected_;
    // Set before the event, so that subscribers already read the new selection; a cancel puts the
    // old one back. The changing event is sent even if the index stays the same.
    selected_ = index;
    if (notify) {
        EventLVSelChanging changing(this);
        changing.oldSel_ = previous;
        changing.newSel_ = index;
        FireEvent(&changing);
        if (changing.cancel_) {
            selected_ = previous;
            return;
        }
    }
    if (previous == index) return;
    // The panels are looked up after the event, as a subscriber may have rebuilt the rows. Either
    // may be null when its item is out of view.
    MoveSelectedBit(FindItemPanel(previous), FindItemPanel(index));
    if (notify) {
        EventLVSelChanged changed(this);
        changed.oldSel_ = previous;
        changed.newSel_ = index;
        FireEvent(&changed);
    }
}

void SIndexedItemView::OnRowClick(SItemPanel* panel) {
    if (panel->GetItemIndex() != selected_) SelectItem(panel->GetItemIndex(), true);
}

// Keyboard moves select without events.
void SIndexedItemView::SelectByKey(int index) {
    // Scrolling comes first, so that the row can be on screen when its selected bit moves; a row
    // shown later gets the bit from ShowRow.
    EnsureVisible(index);
    SelectItem(index, false);
}

void SIndexedItemView::HandleKey(UINT key) {
    const int count = GetItemCount();
    bool towardsStart = false;
    if (key == VK_DOWN) {
        // Without a selection Down starts at item 0. In an empty list -1 < -1 fails, so nothing is
        // selected.
        if (selected_ < count - 1) SelectByKey(selected_ < 0 ? 0 : ItemBelow(selected_));
    } else if (key == VK_UP) {
        if (selected_ > 0) SelectByKey(ItemAbove(selected_));
    } else if (ScrollByKey(key, &towardsStart) && !visible_.empty()) {
        // The paging keys scroll first, then select the first or the last shown row, depending on
        // the direction.
        SelectByKey((towardsStart ? visible_.front() : visible_.back()).panel->GetItemIndex());
    }
}

}  // namespace LOOM
