#include "control/STileView.h"

#include <algorithm>
#include <cwchar>

#include "SNamedValueResolve.h"
#include "SXml.h"
#include "control/ControlValues.h"
#include "control/ListViewEvents.h"
#include "control/SItemPanel.h"

namespace LOOM {

namespace {

// Passes the adapter's news to the view.
class STileViewDataSetObserver : public TObjRefImpl<ILvDataSetObserver> {
public:
    explicit STileViewDataSetObserver(STileView* view) : view_(view) {}
    void OnDataChanged() override { view_->ReloadData(); }
    void OnDataInvalidated() override { view_->InvalidateData(); }
    void OnItemChanged(int position) override { view_->OnItemChanged(position); }

private:
    STileView* view_;
};

}  // namespace

STileView::STileView() {
    updateInterval_ = 40;
    observer_.Attach(new STileViewDataSetObserver(this));
    eventSet_.RegisterEvent(EventLVSelChanging::EventID, L"on_listview_select_changing");
    eventSet_.RegisterEvent(EventLVSelChanged::EventID, L"on_listview_select_changed");
}

STileView::~STileView() {
    if (adapter_) adapter_->RemoveObserver(observer_);
    DestroyAllPanels();
}

BOOL STileView::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"tileview") == 0) || SItemViewBase::IsClassName(name);
}

HRESULT STileView::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"marginSize")) {
        margin_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"wantTab")) {
        wantTab_ = ReadControlInt(value);
        return S_FALSE;
    }
    return SItemViewBase::ApplyAttribute(name, value, loading);
}

BOOL STileView::CreateChildrenFromXml(pugi::xml_node element) {
    pugi::xml_node templ = XmlChild(element, L"template");
    if (!templ) return TRUE;
    template_.reset();
    template_.append_copy(templ);
    auto size = [&](const wchar_t* attribute) {
        TStringT<wchar_t> text = XmlValue(XmlAttribute(templ, attribute));
        return ResolveDimensionValue(text.IsEmpty() ? L"10dp" : static_cast<const wchar_t*>(text));
    };
    SRefPtr<STileViewItemLocator> locator;
    locator.Attach(new STileViewItemLocator(size(L"itemWidth"), size(L"itemHeight"), margin_));
    SetItemLocator(locator);
    return TRUE;
}

void STileView::SetItemLocator(STileViewItemLocator* locator) {
    locator_ = locator;
    if (locator_) {
        locator_->SetAdapter(adapter_);
        locator_->SetScale(GetScale());
        RECT client = GetClientArea();
        locator_->SetViewWidth(client.right - client.left);
    }
    ReloadData();
}

BOOL STileView::SetAdapter(ILvAdapter* adapter) {
    if (!locator_) return FALSE;
    if (adapter_) {
        adapter_->RemoveObserver(observer_);
        DestroyAllPanels();
    }
    adapter_ = adapter;
    locator_->SetAdapter(adapter);
    selected_ = -1;
    firstVisible_ = -1;
    if (!adapter_) {
        UpdateScrollRange();
        return TRUE;
    }
    adapter_->OnTemplateSet(template_.first_child());
    adapter_->AddObserver(observer_);
    ResetRecycleLists(adapter_->GetTemplateCount());
    ReloadData();
    return TRUE;
}

void STileView::ReloadData() {
    if (!adapter_ || !locator_) return;
    if (selected_ >= Count()) selected_ = -1;
    UpdateScrollRange();
    LayoutVisibleItems();
}

void STileView::InvalidateData() {
    dataInvalidated_ = TRUE;
    Invalidate();
}

void STileView::OnItemChanged(int index) {
    if (index >= firstVisible_ && index < firstVisible_ + GetVisibleItemCount()) LayoutVisibleItems();
}

int STileView::PageHeight() const {
    RECT client = GetClientArea();
    return client.bottom - client.top;
}

// The list view's rule: a bar when the tiles are taller than the view, and a position that
// keeps the last page reachable.
void STileView::UpdateScrollRange() {
    RECT client = SWindow::GetClientArea();
    const int H = client.bottom - client.top;
    const int T = locator_ ? locator_->TotalHeight() : 0;
    siVer_.nMin = 0;
    siVer_.nPage = static_cast<UINT>(std::max(0, H));
    int position = GetScrollPos(TRUE);
    if (H < T) {
        ShowScrollBar(SSB_VERT, TRUE);
        siVer_.nMax = T - 1;
        position = std::min(position, T - H);
    } else {
        ShowScrollBar(SSB_VERT, FALSE);
        siVer_.nMax = H - 1;
        position = 0;
    }
    SetScrollPos(TRUE, position, FALSE);
    SendSwndMessage(WM_NCCALCSIZE);
    Invalidate();
}

// Tiles.

void STileView::LayoutVisibleItems() {
    if (!adapter_ || !locator_) return;
    dataInvalidated_ = FALSE;
    const int oldFirst = firstVisible_;
    std::vector<Row> old;
    old.swap(visible_);
    const int hoverIndex = hoverPanel_ ? hoverPanel_->GetItemIndex() : -1;
    hoverPanel_ = nullptr;
    const int scroll = GetScrollPos(TRUE);
    const int count = Count();
    int first = locator_->PositionToItem(scroll);
    int position = first >= 0 ? locator_->GetRowTop(first) : 0;
    const int end = scroll + PageHeight();
    for (int i = std::max(0, first); first >= 0 && i < count && position < end; ++i) {
        DWORD state = (i == hoverIndex ? kItemHover : 0) | (i == selected_ ? kItemSelected : 0);
        int t = adapter_->GetTemplateIndex(i, state);
        SItemPanel* panel = nullptr;
        int slot = i - oldFirst;
        if (oldFirst >= 0 && slot >= 0 && slot < static_cast<int>(old.size()) && old[slot].panel &&
            old[slot].templateIndex == t) {
            panel = old[slot].panel;
            old[slot].panel = nullptr;
        } else {
            panel = TakePanel(t);
        }
        panel->SetItemIndex(i);
        panel->SetVisible(TRUE, FALSE);
        RECT rect{0, 0, locator_->GetItemWidth(), locator_->GetItemHeight()};
        panel->Move(&rect);
        panel->GetEventSet()->SetMuted(true);
        panel->ChangeItemState(state, (kItemHover | kItemSelected) & ~state);
        panel->GetEventSet()->SetMuted(false);
        if (state & kItemHover) hoverPanel_ = panel;
        adapter_->GetView(i, panel, template_.first_child());
        panel->ColorizeTree(GetColorize());
        panel->UpdateLayout();
        if (i == selected_) panel->ChangeItemState(kItemSelected, 0);
        visible_.push_back(Row{panel, t});
        if (locator_->IsLastInRow(i)) position += locator_->GetLineHeight();
    }
    for (const Row& tile : old) {
        if (tile.panel) PutAway(tile);
    }
    firstVisible_ = visible_.empty() ? -1 : first;
    Invalidate();
}

RECT STileView::GetItemRect(int index) const {
    RECT rect = locator_ ? locator_->ItemRect(index) : RECT{};
    RECT client = GetClientArea();
    OffsetRect(&rect, client.left, client.top - GetScrollPos(TRUE));
    return rect;
}

BOOL STileView::RowRect(SItemPanel* panel, RECT* rect) const {
    if (!locator_) return FALSE;
    *rect = GetItemRect(panel->GetItemIndex());
    return TRUE;
}

void STileView::Paint(IRenderTarget* target) {
    if (!target) return;
    if (dataInvalidated_) LayoutVisibleItems();
    PaintState state;
    PreparePaint(target, state);
    RECT client = GetClientArea();
    PaintRows(target, &client);
    FinishPaint(target, state);
}

int STileView::GetScrollLineSize(BOOL) { return locator_ ? locator_->GetLineHeight() : 10; }

BOOL STileView::OnScroll(BOOL vertical, UINT code, int position) {
    BOOL changed = SItemViewBase::OnScroll(vertical, code, position);
    if (vertical && adapter_) {
        int first = locator_->PositionToItem(GetScrollPos(TRUE));
        if (changed || first != firstVisible_ || visible_.empty()) LayoutVisibleItems();
        if (code == SB_THUMBTRACK) UpdateNow();
    }
    return changed;
}

// Selection.

void STileView::SelectItem(int index, bool notify) {
    if (!adapter_ || index >= Count()) return;
    SelectIndex(selected_, index, notify);
}

void STileView::EnsureVisible(int index) {
    if (!locator_ || index < 0 || index >= Count()) return;
    RECT rect = locator_->ItemRect(index);
    int position = GetScrollPos(TRUE);
    int page = PageHeight();
    if (rect.top < position) OnScroll(TRUE, SB_THUMBPOSITION, rect.top);
    else if (rect.bottom > position + page) OnScroll(TRUE, SB_THUMBPOSITION, rect.bottom - page);
}

void STileView::OnRowClick(SItemPanel* panel) {
    if (panel->GetItemIndex() != selected_) SelectItem(panel->GetItemIndex(), true);
}

void STileView::ApplyScale(int scale) {
    if (locator_) locator_->SetScale(scale);
    SItemViewBase::ApplyScale(scale);
}

// Input: what is not shared with the other item views.

BOOL STileView::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_SIZE: {
        HandleSize(static_cast<UINT>(wParam), SIZE{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        if (!locator_) return TRUE;
        RECT client = GetClientArea();
        locator_->SetViewWidth(client.right - client.left);
        UpdateScrollRange();
        LayoutVisibleItems();
        return TRUE;
    }
    case WM_DESTROY:
        if (adapter_) adapter_->RemoveObserver(observer_);
        adapter_ = nullptr;
        DestroyAllPanels();
        break;
    default:
        if (HandleItemViewMessage(message, wParam, lParam, result)) return TRUE;
        break;
    }
    return SItemViewBase::HandleSwndMessage(message, wParam, lParam, result);
}

void STileView::SelectByKey(int index) {
    EnsureVisible(index);
    SelectItem(index, false);
}

void STileView::HandleKey(UINT key) {
    if (PassKeyToSelectedRow(key)) return;
    if (key == VK_ESCAPE || key == VK_RETURN) {
        SendKeyToOwner(key);
        return;
    }
    const int count = Count();
    switch (key) {
    case VK_RIGHT:
        if (selected_ < count - 1) SelectByKey(selected_ + 1);
        return;
    case VK_LEFT:
        if (selected_ > 0) SelectByKey(selected_ - 1);
        return;
    case VK_UP:
        if (selected_ > 0) SelectByKey(locator_->ItemAbove(selected_));
        return;
    case VK_DOWN:
        if (selected_ < count - 1) SelectByKey(selected_ < 0 ? 0 : locator_->ItemBelow(selected_));
        return;
    default: break;
    }
    const struct {
        UINT key;
        UINT code;
        bool first;
    } pages[] = {{VK_PRIOR, SB_PAGEUP, true}, {VK_NEXT, SB_PAGEDOWN, false}, {VK_END, SB_BOTTOM, false},
                 {VK_HOME, SB_TOP, true}};
    for (const auto& p : pages) {
        if (p.key != key) continue;
        OnScroll(TRUE, p.code, 0);
        if (!visible_.empty()) SelectByKey((p.first ? visible_.front() : visible_.back()).panel->GetItemIndex());
        return;
    }
}

}  // namespace LOOM
