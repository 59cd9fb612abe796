/*
 * Shows the items of a tree adapter as panels, held only for the rows in view. News from the
 * adapter comes through an observer and goes to the locator, which knows heights, widths and
 * offsets, then to the scroll range, and last to the layout. The layout starts at the scroll
 * position, reuses panels, and hands the measured sizes back to the locator, which can call for a
 * second pass. The selection is kept as an item and not as a panel, so it outlasts rows that
 * scroll out of view.
 */
#include "control/STreeView.h"

#include <algorithm>
#include <cwchar>

#include "SLog.h"
#include "SXml.h"
#include "control/ControlValues.h"
#include "control/SItemPanel.h"

namespace LOOM {

namespace {

// Passes the adapter's news to the view.
class STreeViewDataSetObserver : public TObjRefImpl<ITvDataSetObserver> {
public:
    explicit STreeViewDataSetObserver(STreeView* view) : view_(view) {}
    void BranchChanged(HSTREEITEM item) override { view_->OnBranchChanged(item); }
    // An invalidated branch is handled like a changed one: its stored sizes go back to the
    // defaults and the rows in view are measured again.
    void BranchInvalidated(HSTREEITEM item) override { view_->OnBranchChanged(item); }
    void BranchExpandChanged(HSTREEITEM item, BOOL wasExpanded, BOOL isExpanded) override {
        view_->OnBranchExpandChanged(item, wasExpanded, isExpanded);
    }

private:
    // Not owned. The view's destructor takes the observer off the adapter, so no news arrives
    // through this pointer after the view is gone.
    STreeView* view_;
};

}  // namespace

// The locator is made here, before any adapter is known, so the other methods can use it without a
// null check.
STreeView::STreeView() {
    observer_ = MakeRef<STreeViewDataSetObserver>(this);
    locator_ = MakeRef<STreeViewItemLocator>();
    eventSet_.RegisterEvent(EventTVSelChanging::EventID, L"on_treeview_select_changing");
    eventSet_.RegisterEvent(EventTVSelChanged::EventID, L"on_treeview_select_changed");
}

STreeView::~STreeView() { DetachAdapter(); }

BOOL STreeView::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"treeview") == 0) || SItemViewBase::IsClassName(name);
}

HRESULT STreeView::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"indent")) {
        if (!loading) return E_FAIL;  // the rows' geometry is built around it
        locator_ = MakeRef<STreeViewItemLocator>(ReadControlInt(value));
        // The new locator has no sizes yet; handing it the adapter fills in the defaults.
        locator_->SetAdapter(adapter_);
        return S_FALSE;
    }
    return SItemViewBase::ApplyAttribute(name, value, loading);
}

BOOL STreeView::CreateChildrenFromXml(pugi::xml_node element) {
    if (pugi::xml_node templ = XmlChild(element, L"template")) SetTemplate(templ);
    return TRUE;
}

// The order matters: the old adapter is left before the new one is stored, the locator must have
// sizes before the scroll range is read from it, and the recycle lists must match the new
// templates before the layout takes panels. A null adapter ends with an empty view and a repaint.
void STreeView::SetAdapter(ITreeAdapter* adapter) {
    if (adapter_) {
        adapter_->RemoveObserver(observer_);
        DestroyAllPanels();
        // With the map empty, the next layout can't take a panel of the old adapter for a row that
        // happens to have the same handle.
        map_.clear();
    }
    adapter_ = adapter;
    selected_ = 0;
    locator_->SetAdapter(adapter);
    if (!adapter_) {
        Invalidate();
        return;
    }
    adapter_->AddObserver(observer_);
    ResetRecycleLists(adapter_->GetTemplateCount());
    UpdateScrollRange();
    LayoutVisibleItems();
}

void STreeView::OnBranchChanged(HSTREEITEM item) {
    if (!adapter_) return;
    locator_->BranchChanged(item);
    UpdateScrollRange();
    LayoutVisibleItems();
}

void STreeView::OnBranchExpandChanged(HSTREEITEM item, BOOL wasExpanded, BOOL isExpanded) {
    if (!adapter_) return;
    locator_->BranchExpandChanged(item, wasExpanded, isExpanded);
    UpdateScrollRange();
    LayoutVisibleItems();
}

// The layout stores the item's handle in its panel; this reads it back, with 0 for no panel.
HSTREEITEM STreeView::ItemOf(SItemPanel* panel) const { return panel ? static_cast<HSTREEITEM>(panel->GetItemData()) : 0; }

// Gives null for an item outside the last layout, which is normal for rows scrolled out of view.
SItemPanel* STreeView::FindItemPanel(HSTREEITEM item) const {
    auto found = map_.find(item);
    return found == map_.end() ? nullptr : found->second.panel;
}

std::vector<HSTREEITEM> STreeView::GetVisibleRows() const {
    std::vector<HSTREEITEM> rows;
    for (const Row& row : visible_) rows.push_back(ItemOf(row.panel));
    return rows;
}

void STreeView::LayoutVisibleItems() {
    // Lets one nested pass through and stops the next: the outer call runs at depth 1, the nested
    // one at 2, and a third returns here. Without the limit, sizes that change on each measuring
    // could recurse for ever.
    if (!adapter_ || layoutDepth_ > 1) return;
    ++layoutDepth_;
    // Kept for the comparison at the end, because measuring rows replaces default sizes with real
    // ones and can change the totals.
    const int totalHeight = locator_->GetTotalHeight();
    const int totalWidth = locator_->GetTotalWidth();
    layoutPosition_ = GetScrollPos(TRUE);
    HSTREEITEM first = locator_->PositionToItem(layoutPosition_);
    std::unordered_map<HSTREEITEM, Row> old;
    // Panels of the last layout wait in old; the loop takes out those it can use again, and what
    // is left goes away afterwards.
    old.swap(map_);
    visible_.clear();
    RECT client = GetClientArea();
    const int clientHeight = client.bottom - client.top;
    const int clientWidth = client.right - client.left;
    // Read before panels are given other items, so that the hover state follows the item and not
    // the panel that showed it.
    const HSTREEITEM hoverItem = ItemOf(hoverPanel_);
    int position = first ? locator_->ItemToPosition(first) : 0;
    for (HSTREEITEM item = first; item; item = adapter_->GetNextVisibleItem(item)) {
        int t = adapter_->GetTemplateIndex(item);
        SItemPanel* panel = nullptr;
        auto kept = old.find(item);
        // A panel is kept only for the same item with the same template, since its contents were
        // built from that template.
        if (kept != old.end() && kept->second.templateIndex == t) {
            panel = kept->second.panel;
            old.erase(kept);
        } else {
            panel = TakePanel(t);
        }
        panel->SetItemData(static_cast<ULONG_PTR>(item));
        map_[item] = Row{panel, t};
        panel->SetVisible(TRUE, FALSE);
        // Muted because these calls only bring the panel in line with the view's state; listeners
        // should not take them for a change made by the user.
        panel->GetEventSet()->SetMuted(true);
        panel->ChangeItemState(item == selected_ ? kItemSelected : 0, item == selected_ ? 0 : kItemSelected);
        panel->ChangeItemState(item == hoverItem ? kItemHover : 0, item == hoverItem ? 0 : kItemHover);
        panel->GetEventSet()->SetMuted(false);
        adapter_->GetView(item, panel, GetTemplate());
        panel->ColorizeTree(GetColorize());
        // The width is bounded by the view, while 10000 leaves the height practically to the
        // contents.
        RECT room{locator_->GetItemIndent(item), 0, clientWidth, 10000};
        SIZE size = adapter_->MeasureItem(item, panel, &room);
        RECT rect{0, 0, size.cx, size.cy};
        panel->Move(&rect);
        locator_->SetItemWidth(item, size.cx);
        locator_->SetItemHeight(item, size.cy);
        panel->UpdateLayout();
        visible_.push_back(Row{panel, t});
        position += size.cy;
        // position is the bottom of the row just placed. Scrolled to 50 with a height of 100, the
        // loop ends at the first row that reaches 150.
        if (position >= GetScrollPos(TRUE) + clientHeight) break;
    }
    for (auto& entry : old) PutAway(entry.second);
    if (!first) Invalidate();
    // The new totals can alter the scroll bars and with them the position or the client area, so
    // the rows are laid out once more.
    if (locator_->GetTotalHeight() != totalHeight || locator_->GetTotalWidth() != totalWidth) {
        UpdateScrollRange();
        LayoutVisibleItems();
    }
    --layoutDepth_;
    Invalidate();
}

void STreeView::UpdateScrollRange() {
    // When widths follow the view, a horizontal extent of 0 leaves nothing to scroll sideways.
    const bool matching = adapter_ && adapter_->IsWidthMatchingView();
    SetScrollBars(locator_->GetTotalHeight(), matching ? 0 : locator_->GetTotalWidth(), 0);
}

BOOL STreeView::OnScroll(BOOL vertical, UINT code, int position) {
    BOOL changed = SItemViewBase::OnScroll(vertical, code, position);
    // SetScrollPos stores the position before it gets here: compare with the laid-out one.
    if (vertical && GetScrollPos(TRUE) != layoutPosition_) {
        LayoutVisibleItems();
        changed = TRUE;
    } else if (!vertical && changed) {
        // Moving sideways brings no other rows into view, so a repaint is enough.
        Invalidate();
    }
    // Painted at once while the thumb is dragged, so that the rows keep up with it.
    if (changed && code == SB_THUMBTRACK) UpdateNow();
    return changed;
}

int STreeView::GetScrollLineSize(BOOL) { return locator_->GetLineSize(); }

BOOL STreeView::GetItemRect(HSTREEITEM item, RECT* rect) const {
    // Only rows of the last layout have a rectangle. For others the caller gets FALSE and rect is
    // left untouched.
    if (!rect || map_.find(item) == map_.end()) return FALSE;
    RECT client = GetClientArea();
    int indent = locator_->GetItemIndent(item);
    rect->left = client.left + indent - GetScrollPos(FALSE);
    rect->top = client.top + locator_->ItemToPosition(item) - GetScrollPos(TRUE);
    rect->right = rect->left + locator_->GetItemWidth(item);
    rect->bottom = rect->top + locator_->GetItemHeight(item);
    return TRUE;
}

void STreeView::Paint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    RECT client = GetClientArea();
    PaintRows(target, &client);
    FinishPaint(target, state);
}

// Selection.

BOOL STreeView::SelectItem(HSTREEITEM item, BOOL notify) {
    if (!adapter_) return FALSE;
    // The listener is asked before anything changes, so a cancel leaves the selection as it was.
    // The question is also put when the item is already selected, as that test comes later.
    if (notify) {
        EventTVSelChanging changing(this);
        changing.oldSel_ = selected_;
        changing.newSel_ = item;
        FireEvent(&changing);
        if (changing.cancel_) return FALSE;
    }
    if (item == selected_) return FALSE;
    HSTREEITEM previous = selected_;
    selected_ = item;
    // Either panel may be null for a row out of view. Nothing is lost, since the layout sets the
    // bit from selected_ when the row comes in.
    MoveSelectedBit(FindItemPanel(previous), FindItemPanel(item));
    if (notify) {
        EventTVSelChanged changed(this);
        changed.oldSel_ = previous;
        changed.newSel_ = item;
        FireEvent(&changed);
    }
    return TRUE;
}

void STreeView::EnsureVisible(HSTREEITEM item) {
    if (!adapter_ || !item || item == STVI_ROOT) return;
    // Collapsed ancestors must be opened first, because the locator gives -1 for an item hidden in
    // one.
    for (HSTREEITEM up = adapter_->GetParentItem(item); up && up != STVI_ROOT; up = adapter_->GetParentItem(up)) {
        if (!adapter_->IsItemExpanded(up)) adapter_->ExpandItem(up, TVC_EXPAND);
    }
    int top = locator_->ItemToPosition(item);
    if (top < 0) return;
    int bottom = top + locator_->GetItemHeight(item);
    int position = GetScrollPos(TRUE);
    int page = static_cast<int>(siVer_.nPage);
    // Scrolls only if the row is wholly outside, so a row cut by the edge stays put. With a page
    // of 100 at position 0, a row from 120 to 140 scrolls to 40 and ends at the lower edge.
    if (bottom <= position) OnScroll(TRUE, SB_THUMBPOSITION, top);
    else if (top >= position + page) OnScroll(TRUE, SB_THUMBPOSITION, bottom - page);
    if (adapter_->IsWidthMatchingView()) return;
    int indent = locator_->GetItemIndent(item);
    int right = indent + locator_->GetItemWidth(item);
    int hPosition = GetScrollPos(FALSE);
    int hPage = static_cast<int>(siHoz_.nPage);
    // A row wholly to the left is brought in at its indent. One that starts in view but runs past
    // the right edge is moved until its end shows: a page of 200 at 0 and a right end of 260 give
    // 60.
    if (right <= hPosition) OnScroll(FALSE, SB_THUMBPOSITION, indent);
    else if (indent < hPosition + hPage && right > hPosition + hPage) OnScroll(FALSE, SB_THUMBPOSITION, right - hPage);
}

void STreeView::OnRowClick(SItemPanel* panel) {
    HSTREEITEM item = ItemOf(panel);
    if (item && item != selected_) SelectItem(item, TRUE);
}

void STreeView::OnRowDbClick(SItemPanel* panel) {
    HSTREEITEM item = ItemOf(panel);
    if (item && adapter_ && adapter_->HasChildren(item)) adapter_->ExpandItem(item, TVC_TOGGLE);
}

// A press beside every row takes the focus out of the selected row.
void STreeView::OnPressBesideRows() {
    if (SItemPanel* panel = SelectedPanel()) panel->DoFrameEvent(WM_KILLFOCUS, 0, 0);
}

// Used by the destructor: unlike SetAdapter with null, it neither lays out nor repaints.
void STreeView::DetachAdapter() {
    if (adapter_) adapter_->RemoveObserver(observer_);
    adapter_ = nullptr;
    map_.clear();
}

// Input: what is not shared with the other item views.

BOOL STreeView::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); break;
    case WM_SIZE:
        HandleSize(static_cast<UINT>(wParam), SIZE{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        if (adapter_) {
            // The height decides how many rows fit and the width is what they are measured
            // against, so a new size needs both steps.
            UpdateScrollRange();
            LayoutVisibleItems();
        }
        break;
    default: return SItemViewBase::HandleSwndMessage(message, wParam, lParam, result);
    }
    msgHandled_ = TRUE;
    result = 0;
    return TRUE;
}

void STreeView::SelectByKey(HSTREEITEM item) {
    // Zero comes from stepping past the first or last row and leaves the selection where it is.
    if (!item) return;
    EnsureVisible(item);
    // Selected after scrolling, when the row can already have a panel to mark. FALSE means that
    // keyboard moves fire neither of the selection events.
    SelectItem(item, FALSE);
}

void STreeView::HandleKey(UINT key) {
    bool towardsStart = false;
    if (ScrollByKey(key, &towardsStart)) return;
    // Left closes an open branch and Right opens a closed one without moving. In all other cases
    // they step one visible row like Up and Down, so Left goes to the row above, which need not be
    // the parent.
    const bool branch = selected_ && adapter_->HasChildren(selected_);
    if (key == VK_LEFT && branch && adapter_->IsItemExpanded(selected_)) {
        adapter_->ExpandItem(selected_, TVC_COLLAPSE);
        return;
    }
    if (key == VK_RIGHT && branch && !adapter_->IsItemExpanded(selected_)) {
        adapter_->ExpandItem(selected_, TVC_EXPAND);
        return;
    }
    if (key == VK_UP || key == VK_LEFT) {
        // With nothing selected, a step in either direction starts at the first visible item.
        SelectByKey(selected_ ? adapter_->GetPrevVisibleItem(selected_) : adapter_->GetFirstVisibleItem());
    } else if (key == VK_DOWN || key == VK_RIGHT) {
        SelectByKey(selected_ ? adapter_->GetNextVisibleItem(selected_) : adapter_->GetFirstVisibleItem());
    }
}

}  // namespace LOOM
