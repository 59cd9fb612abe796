#include "control/SMCListView.h"

#include <algorithm>
#include <cwchar>

#include "ISlotFunctor.h"
#include "SLog.h"
#include "SNamedValueResolve.h"
#include "SXml.h"
#include "control/ControlValues.h"
#include "control/HeaderEvents.h"
#include "control/ListViewEvents.h"
#include "control/SItemPanel.h"
#include "control/SListViewItemLocator.h"

namespace LOOM {

namespace {

// Passes the adapter's news to the view.
class SMCListViewDataSetObserver : public TObjRefImpl<ILvDataSetObserver> {
public:
    explicit SMCListViewDataSetObserver(SMCListView* view) : view_(view) {}
    void OnDataChanged() override { view_->ReloadData(); }
    void OnDataInvalidated() override { view_->InvalidateData(); }
    void OnItemChanged(int position) override { view_->OnItemChanged(position); }

private:
    SMCListView* view_;
};

// Rows of measured height are measured in a rectangle this high.
constexpr int kMeasureHeight = 100000;
// Measured rows that change the total height relay the rows out; this many passes at most.
constexpr int kLayoutPasses = 8;

}  // namespace

SMCListView::SMCListView() {
    SetAttrBit(kAttrClipClient, TRUE);
    updateInterval_ = 40;
    observer_.Attach(new SMCListViewDataSetObserver(this));
    eventSet_.RegisterEvent(EventLVSelChanging::EventID, L"on_listview_select_changing");
    eventSet_.RegisterEvent(EventLVSelChanged::EventID, L"on_listview_select_changed");
}

SMCListView::~SMCListView() {
    if (adapter_) adapter_->RemoveObserver(observer_);
    DestroyAllPanels();
}

BOOL SMCListView::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"mclistview") == 0) || SItemViewBase::IsClassName(name);
}

HRESULT SMCListView::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"headerHeight")) {
        headerHeight_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"hotTrack")) {
        hotTrack_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"dividerSkin")) {
        ApplySkinAttr(dividerSkin_, value);
        return loading ? S_FALSE : S_OK;
    }
    if (AttributeNameIs(name, L"dividerSize")) {
        dividerSize_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"wantTab")) {
        wantTab_ = ReadControlInt(value);
        return S_FALSE;
    }
    return SItemViewBase::ApplyAttribute(name, value, loading);
}

int SMCListView::HeaderHeight() const {
    int pixels = headerHeight_.ToPixels(GetScale());
    return pixels < 0 ? 0 : pixels;
}

RECT SMCListView::ListArea() const {
    RECT rect = GetClientArea();
    rect.top = std::min(rect.bottom, rect.top + HeaderHeight());
    return rect;
}

BOOL SMCListView::CreateChildrenFromXml(pugi::xml_node element) {
    // The header is a child window; the template (no window class) is read below.
    SItemViewBase::CreateChildrenFromXml(element);
    if (pugi::xml_node templ = XmlChild(element, L"template")) {
        template_.reset();
        template_.append_copy(templ);
        SLayoutSize height = ResolveDimensionValue(XmlValue(XmlAttribute(templ, L"itemHeight")));
        SRefPtr<IListViewItemLocator> locator;
        if (height.ToPixels(GetScale()) > 0) {
            locator.Attach(new SListViewItemLocatorFix(height, dividerSize_));
        } else {
            TStringT<wchar_t> def = XmlValue(XmlAttribute(templ, L"defHeight"));
            locator.Attach(new SListViewItemLocatorFlex(ResolveDimensionValue(def.IsEmpty() ? L"30dp" : static_cast<const wchar_t*>(def)),
                                                        dividerSize_));
        }
        SetItemLocator(locator);
    }
    for (SWindow* child = GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
        if (child->IsClassName(L"header")) {
            header_ = static_cast<SHeaderCtrl*>(child);
            break;
        }
    }
    if (!header_) {
        LOOM_LOG(kLogWarning, "LOOM::SMCListView::CreateChildrenFromXml", "list \"%S\" has no header",
                 static_cast<const wchar_t*>(name_));
        return FALSE;
    }
    wchar_t pos[64];
    std::swprintf(pos, 64, L"0,0,-0,%d", HeaderHeight());
    header_->ApplyAttribute(L"pos", pos, TRUE);
    SEventSet* events = header_->GetEventSet();
    events->SubscribeEvent(EventHeaderItemChanging::EventID, MemberFunctionSlot<SMCListView>(&SMCListView::LayoutColumns, this));
    events->SubscribeEvent(EventHeaderItemSwap::EventID, MemberFunctionSlot<SMCListView>(&SMCListView::LayoutColumns, this));
    events->SubscribeEvent(EventHeaderClick::EventID, MemberFunctionSlot<SMCListView>(&SMCListView::HandleHeaderClick, this));
    return TRUE;
}

void SMCListView::SetItemLocator(IListViewItemLocator* locator) {
    locator_ = locator;
    if (locator_) {
        locator_->SetAdapter(adapter_);
        locator_->SetScale(GetScale());
    }
    ReloadData();
}

BOOL SMCListView::SetAdapter(IColumnAdapter* adapter) {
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

void SMCListView::ReloadData() {
    if (!adapter_ || !locator_) return;
    if (header_) {
        header_->GetEventSet()->SetMuted(true);
        for (int i = 0; i < header_->GetItemCount(); ++i) header_->SetItemVisible(i, adapter_->IsColumnVisible(i));
        header_->GetEventSet()->SetMuted(false);
    }
    locator_->Rebuild();
    if (selected_ >= Count()) selected_ = -1;
    UpdateScrollRange();
    LayoutVisibleItems();
}

void SMCListView::InvalidateData() {
    dataInvalidated_ = TRUE;
    Invalidate();
}

void SMCListView::OnItemChanged(int index) {
    if (index < firstVisible_ || index >= firstVisible_ + GetVisibleItemCount()) return;
    SItemPanel* panel = FindItemPanel(index);
    if (locator_->HasFixedHeight() && panel) {
        adapter_->GetView(index, panel, template_.first_child());
        PlaceColumns(panel, locator_->GetItemHeight(index));
    } else {
        LayoutVisibleItems();
    }
}

// Geometry.

RECT SMCListView::GetItemRect(int index) const {
    RECT rect = GetClientArea();
    if (!locator_) return RECT{};
    rect.top = rect.top + HeaderHeight() + locator_->ItemToPosition(index) - GetScrollPos(TRUE);
    rect.bottom = rect.top + locator_->GetItemHeight(index);
    rect.left = rect.left - GetScrollPos(FALSE);
    rect.right = rect.left + (header_ ? header_->GetTotalWidth() : 0);
    return rect;
}

BOOL SMCListView::RowRect(SItemPanel* panel, RECT* rect) const {
    if (!locator_) return FALSE;
    *rect = GetItemRect(panel->GetItemIndex());
    return TRUE;
}

void SMCListView::PlaceHeader() {
    if (!header_) return;
    RECT client = GetClientArea();
    RECT rect{client.left - GetScrollPos(FALSE), client.top, client.right, client.top + HeaderHeight()};
    header_->Move(&rect);
}

void SMCListView::ArrangeChildren() {
    SItemViewBase::ArrangeChildren();
    PlaceHeader();
}

void SMCListView::PlaceColumns(SItemPanel* panel, int rowHeight) {
    if (!header_ || !adapter_) return;
    int x = 0;
    for (int j = 0; j < header_->GetItemCount(); ++j) {
        HeaderItem item;
        item.mask = SHDI_ORDER;
        header_->GetItem(j, &item);
        TStringT<wchar_t> name = adapter_->GetColumnName(item.order);
        SWindow* column = name.IsEmpty() ? nullptr : panel->FindChildByName(name);
        if (!column) continue;  // a column the row does not show
        if (!header_->IsItemVisible(j)) {
            column->SetVisible(FALSE, FALSE);
            continue;
        }
        int width = header_->GetItemWidth(j);
        RECT rect{x, 0, x + width, rowHeight};
        column->SetVisible(TRUE, FALSE);
        column->Move(&rect);
        x += width;
    }
}

bool SMCListView::LayoutColumns(EventArgs*) {
    UpdateScrollRange();
    PlaceHeader();
    const int width = header_ ? header_->GetTotalWidth() : 0;
    for (const Row& row : visible_) {
        RECT rect = row.panel->GetWindowRect();
        RECT sized{0, 0, width, rect.bottom - rect.top};
        row.panel->Move(&sized);
        PlaceColumns(row.panel, sized.bottom);
    }
    RECT list = ListArea();
    InvalidateArea(&list);
    return true;
}

bool SMCListView::HandleHeaderClick(EventArgs* args) {
    if (!adapter_ || !header_) return true;
    auto* click = static_cast<EventHeaderClick*>(args);
    const int count = header_->GetItemCount();
    std::vector<UINT> flags(static_cast<size_t>(count), 0);
    std::vector<int> positions(static_cast<size_t>(count), 0);
    int clicked = -1;
    for (int i = 0; i < count; ++i) {
        HeaderItem item;
        item.mask = SHDI_ORDER | SHDI_SORTFLAG;
        header_->GetItem(i, &item);
        if (item.order < 0 || item.order >= count) continue;
        flags[static_cast<size_t>(item.order)] = static_cast<UINT>(item.sortFlag);
        positions[static_cast<size_t>(item.order)] = i;
        if (i == click->item_) clicked = item.order;
    }
    if (clicked < 0 || !adapter_->OnSort(clicked, flags.data(), count)) return true;
    for (int column = 0; column < count; ++column)
        header_->SetItemSort(positions[static_cast<size_t>(column)], static_cast<int>(flags[static_cast<size_t>(column)]));
    ReloadData();
    return true;
}

void SMCListView::UpdateScrollRange() {
    SetScrollBars(locator_ ? locator_->GetTotalHeight() : 0, header_ ? header_->GetTotalWidth() : 0, HeaderHeight());
    PlaceHeader();
}

void SMCListView::LayoutVisibleItems() {
    for (int pass = 0; pass < kLayoutPasses; ++pass) {
        if (LayoutPass()) break;
        UpdateScrollRange();
    }
    Invalidate();
}

// One pass; FALSE when measured rows changed the total height.
BOOL SMCListView::LayoutPass() {
    if (!adapter_ || !locator_) return TRUE;
    dataInvalidated_ = FALSE;
    const int oldFirst = firstVisible_;
    const int total = locator_->GetTotalHeight();
    std::vector<Row> old;
    old.swap(visible_);
    const int hoverIndex = hoverPanel_ ? hoverPanel_->GetItemIndex() : -1;
    hoverPanel_ = nullptr;
    const int scroll = GetScrollPos(TRUE);
    RECT list = ListArea();
    const int end = scroll + (list.bottom - list.top);
    const int width = header_ ? header_->GetTotalWidth() : 0;
    const int count = Count();
    int first = locator_->PositionToItem(scroll);
    int position = first >= 0 ? locator_->ItemToPosition(first) : 0;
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
        RECT rect{0, 0, width, locator_->HasFixedHeight() ? locator_->GetItemHeight(i) : kMeasureHeight};
        if (locator_->HasFixedHeight()) panel->Move(&rect);
        panel->GetEventSet()->SetMuted(true);
        panel->ChangeItemState(state, (kItemHover | kItemSelected) & ~state);
        panel->GetEventSet()->SetMuted(false);
        if (state & kItemHover) hoverPanel_ = panel;
        adapter_->GetView(i, panel, template_.first_child());
        panel->ColorizeTree(GetColorize());
        if (!locator_->HasFixedHeight()) {
            SIZE size = adapter_->MeasureItem(i, panel, &rect);
            rect.bottom = size.cy;
            panel->Move(&rect);
            locator_->SetItemHeight(i, size.cy);
        }
        panel->UpdateLayout();
        PlaceColumns(panel, rect.bottom);
        visible_.push_back(Row{panel, t});
        position += rect.bottom + locator_->GetDividerSize();
    }
    for (const Row& row : old) {
        if (row.panel) PutAway(row);
    }
    firstVisible_ = visible_.empty() ? -1 : first;
    return locator_->HasFixedHeight() || locator_->GetTotalHeight() == total;
}

void SMCListView::Paint(IRenderTarget* target) {
    if (!target) return;
    if (dataInvalidated_) LayoutVisibleItems();
    PaintState state;
    PreparePaint(target, state);
    RECT list = ListArea();
    PaintRows(target, &list);
    const int divider = locator_ ? locator_->GetDividerSize() : 0;
    if (dividerSkin_ && divider > 0) {
        target->PushClipRect(&list, RGN_AND);
        for (const Row& row : visible_) {
            RECT rect = GetItemRect(row.panel->GetItemIndex());
            RECT line{rect.left, rect.bottom, rect.right, rect.bottom + divider};
            dividerSkin_->DrawPart(target, &line, 0);
        }
        target->PopClip();
    }
    FinishPaint(target, state);
}

int SMCListView::GetScrollLineSize(BOOL) { return locator_ ? locator_->GetLineSize() : 10; }

BOOL SMCListView::OnScroll(BOOL vertical, UINT code, int position) {
    BOOL changed = SItemViewBase::OnScroll(vertical, code, position);
    if (vertical) {
        if (adapter_ && locator_ && (changed || locator_->PositionToItem(GetScrollPos(TRUE)) != firstVisible_))
            LayoutVisibleItems();
    } else {
        PlaceHeader();
        Invalidate();
    }
    if (code == SB_THUMBTRACK) UpdateNow();
    return changed;
}

// Selection.

void SMCListView::SelectItem(int index, bool notify) {
    if (!adapter_ || index >= Count()) return;
    SelectIndex(selected_, index, notify);
}

void SMCListView::EnsureVisible(int index) {
    if (!locator_ || index < 0 || index >= Count()) return;
    RECT list = ListArea();
    const int page = list.bottom - list.top;
    const int top = locator_->ItemToPosition(index);
    const int bottom = top + locator_->GetItemHeight(index);
    const int position = GetScrollPos(TRUE);
    if (top < position) OnScroll(TRUE, SB_THUMBPOSITION, top);
    else if (bottom > position + page) OnScroll(TRUE, SB_THUMBPOSITION, bottom - page);
}

void SMCListView::OnRowClick(SItemPanel* panel) {
    if (panel->GetItemIndex() != selected_) SelectItem(panel->GetItemIndex(), true);
}

void SMCListView::ApplyColorize(COLORREF colour) {
    SItemViewBase::ApplyColorize(colour);
    if (dividerSkin_) dividerSkin_->Colorize(colour);
}

void SMCListView::ApplyScale(int scale) {
    SItemViewBase::ApplyScale(scale);
    if (locator_) locator_->SetScale(scale);
}

// Input: what is not shared with the other item views.

BOOL SMCListView::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_SIZE: {
        HandleSize(static_cast<UINT>(wParam), SIZE{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        UpdateScrollRange();
        PlaceHeader();
        const int width = header_ ? header_->GetTotalWidth() : 0;
        for (const Row& row : visible_) {
            RECT rect = row.panel->GetWindowRect();
            RECT sized{0, 0, width, rect.bottom - rect.top};
            row.panel->Move(&sized);
        }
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

void SMCListView::SelectByKey(int index) {
    EnsureVisible(index);
    SelectItem(index, false);
}

void SMCListView::HandleKey(UINT key) {
    if (PassKeyToSelectedRow(key)) return;
    if (key == VK_ESCAPE || key == VK_RETURN) {
        SendKeyToOwner(key);
        return;
    }
    const int count = Count();
    if (key == VK_DOWN) {
        if (selected_ < count - 1) SelectByKey(selected_ < 0 ? 0 : selected_ + 1);
        return;
    }
    if (key == VK_UP) {
        if (selected_ > 0) SelectByKey(selected_ - 1);
        return;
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
