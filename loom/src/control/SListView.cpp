// The list view: its attributes and template, the adapter and the locator, the layout of
// the visible rows with recycling, the scroll range and the selection.
#include "control/SListView.h"

#include <algorithm>
#include <cwchar>

#include "ISlotFunctor.h"
#include "SLog.h"
#include "SNamedValueResolve.h"
#include "control/ControlValues.h"
#include "control/SListViewItemLocator.h"

namespace LOOM {

namespace {

// Forced repaints while the thumb is dragged come at most this often.
constexpr int kTrackRepaintMs = 40;
// Measured rows can change the total height; after this many passes the layout stands.
constexpr int kMaxLayoutPasses = 8;

}  // namespace

// The observer.

void SListViewDataSetObserver::OnDataChanged() {
    if (view_) view_->ReloadData();
}

void SListViewDataSetObserver::OnDataInvalidated() {
    if (view_) view_->InvalidateData();
}

void SListViewDataSetObserver::OnItemChanged(int position) {
    if (view_) view_->OnItemChanged(position);
}

// Construction.

SListView::SListView() {
    observer_.Attach(new SListViewDataSetObserver(this));
    SetAttrBit(kAttrFocusable, TRUE);
    updateInterval_ = kTrackRepaintMs;
    eventSet_.RegisterEvent(EventLVSelChanging::EventID, L"on_listview_select_changing");
    eventSet_.RegisterEvent(EventLVSelChanged::EventID, L"on_listview_select_changed");
    eventSet_.RegisterEvent(EventOfPanel::EventID, L"on_event_of_panel");
}

SListView::~SListView() {
    observer_->Detach();
    if (adapter_) adapter_->RemoveObserver(observer_);
    DestroyAllPanels();
}

BOOL SListView::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"listview") == 0) || SPanel::IsClassName(name);
}

HRESULT SListView::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"dividerSkin")) {
        ApplySkinAttr(dividerSkin_, value);
        if (!loading) Invalidate();
        return loading ? S_FALSE : S_OK;
    }
    if (AttributeNameIs(name, L"dividerSize")) {
        // Read by the locator when the template is loaded, so it must come before it.
        dividerSize_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"wantTab")) {
        wantTab_ = ReadControlInt(value) != 0;
        return S_FALSE;
    }
    return SPanel::ApplyAttribute(name, value, loading);
}

BOOL SListView::CreateChildrenFromXml(pugi::xml_node element) {
    pugi::xml_node itemTemplate = XmlChild(element, L"template");
    if (!itemTemplate) return TRUE;
    if (template_.first_child()) ForgetXmlUserData(template_.first_child());
    template_.reset();
    template_.append_copy(itemTemplate);
    SLayoutSize itemHeight = ResolveDimensionValue(XmlValue(XmlAttribute(itemTemplate, L"itemHeight")));
    SRefPtr<IListViewItemLocator> locator;
    if (itemHeight.GetValue() > 0) {
        locator.Attach(new SListViewItemLocatorFix(itemHeight, dividerSize_));
    } else {
        pugi::xml_attribute defHeight = XmlAttribute(itemTemplate, L"defHeight");
        SLayoutSize height = ResolveDimensionValue(defHeight ? XmlValue(defHeight) : TStringT<wchar_t>(L"30dp"));
        locator.Attach(new SListViewItemLocatorFlex(height, dividerSize_));
    }
    SetItemLocator(locator);
    return TRUE;
}

// Adapter and locator.

BOOL SListView::SetAdapter(ILvAdapter* adapter) {
    if (!locator_) {
        LOOM_LOG(kLogWarning, "LOOM::SListView::SetAdapter", "list view without a template takes no adapter");
        return FALSE;
    }
    if (adapter_) {
        adapter_->RemoveObserver(observer_);
        DestroyAllPanels();
    }
    adapter_ = adapter;
    locator_->SetAdapter(adapter);
    if (!adapter) {
        firstVisible_ = -1;
        selected_ = -1;
        UpdateScrollRange();
        return TRUE;
    }
    adapter->OnTemplateSet(GetTemplate());
    adapter->AddObserver(observer_);
    const int templates = adapter->GetTemplateCount();
    if (templates < 1) {
        LOOM_LOG(kLogError, "LOOM::SListView::SetAdapter", "adapter reports %d templates; 1 is used", templates);
    }
    recycle_.assign(static_cast<size_t>(std::max(1, templates)), std::deque<SItemPanel*>());
    ReloadData();
    return TRUE;
}

void SListView::SetItemLocator(IListViewItemLocator* locator) {
    locator_ = locator;
    if (locator) {
        locator->SetAdapter(adapter_);
        locator->SetScale(GetScale());
    }
    ReloadData();
}

int SListView::GetItemCount() {
    if (!adapter_ || !locator_) return 0;
    return LocatableItemCount(adapter_, locator_->GetLineSize(), locator_->HasFixedHeight());
}

void SListView::ReloadData() {
    if (!adapter_ || !locator_) return;
    locator_->Rebuild();
    const int reported = adapter_->GetCount();
    const int count = GetItemCount();
    if (reported > count) {
        LOOM_LOG(kLogError, "LOOM::SListView::ReloadData", "adapter reports %d items; %d can be shown", reported, count);
    }
    if (selected_ >= count) selected_ = -1;
    UpdateScrollRange();
    LayoutVisibleItems();
}

void SListView::InvalidateData() {
    dataInvalidated_ = TRUE;
    Invalidate();
}

void SListView::OnItemChanged(int index) {
    if (firstVisible_ < 0 || index < firstVisible_ || index >= firstVisible_ + GetVisibleItemCount()) return;
    if (locator_ && locator_->HasFixedHeight()) RefillItem(index);
    else LayoutVisibleItems();
}

void SListView::DestroyAllPanels() {
    for (auto& list : recycle_) {
        for (SItemPanel* panel : list) panel->DestroySelf();
    }
    recycle_.clear();
    for (const ItemInfo& item : visible_) item.panel->DestroySelf();
    visible_.clear();
    hoverPanel_ = nullptr;
    if (capturePanel_) {
        capturePanel_ = nullptr;
        if (GetContainer() && GetContainer()->GetSwndCapture() == GetHandle()) GetContainer()->ReleaseSwndCapture();
    }
    firstVisible_ = -1;
}

// Scroll range and layout.

int SListView::PageHeight() const {
    const RECT client = GetClientArea();
    return client.bottom - client.top;
}

void SListView::UpdateScrollRange() {
    RECT whole;
    SWindow::GetClientArea(&whole);
    const int height = whole.bottom - whole.top;
    const int total = locator_ ? locator_->GetTotalHeight() : 0;
    barsShown_ = SSB_NULL;
    siVer_.fMask = SIF_ALL;
    siVer_.nMin = 0;
    siVer_.nPage = static_cast<UINT>(std::max(0, height));
    if (height < total) {
        barsShown_ |= SSB_VERT;
        siVer_.nMax = total - 1;
        // The last page starts at total - height; one pixel less would leave the bottom row cut.
        siVer_.nPos = std::min(siVer_.nPos, total - height);
    } else {
        siVer_.nMax = std::max(0, height - 1);
        siVer_.nPos = 0;
    }
    SetScrollPos(TRUE, siVer_.nPos, FALSE);
    SendSwndMessage(WM_NCCALCSIZE);
    Invalidate();
}

void SListView::LayoutVisibleItems() {
    if (!adapter_ || !locator_ || inLayout_) return;
    inLayout_ = TRUE;
    for (int pass = 0; pass < kMaxLayoutPasses; ++pass) {
        if (LayoutPass()) break;
        UpdateScrollRange();
    }
    inLayout_ = FALSE;
}

SItemPanel* SListView::TakePanel(int index, int templateIndex, std::vector<ItemInfo>& old, int oldFirst) {
    if (index >= oldFirst && index < oldFirst + static_cast<int>(old.size())) {
        ItemInfo& kept = old[static_cast<size_t>(index - oldFirst)];
        if (kept.panel && kept.templateIndex == templateIndex) {
            SItemPanel* panel = kept.panel;
            kept.panel = nullptr;
            return panel;
        }
    }
    std::deque<SItemPanel*>& idle = recycle_[static_cast<size_t>(templateIndex)];
    if (!idle.empty()) {
        SItemPanel* panel = idle.front();
        idle.pop_front();
        return panel;
    }
    auto* panel = new SItemPanel(this, pugi::xml_node(), this);
    panel->GetEventSet()->SubscribeEvent(EventItemPanelClick::EventID,
                                         MemberFunctionSlot<SListView>(&SListView::HandleItemClick, this));
    return panel;
}

void SListView::PutAway(const ItemInfo& item) {
    SItemPanel* panel = item.panel;
    if (panel->GetState() & WndState_Hover) panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    if (panel == hoverPanel_) hoverPanel_ = nullptr;
    SEventSet* events = panel->GetEventSet();
    events->SetMuted(true);
    if (panel->GetState() & WndState_Check) {
        panel->ChangeItemState(0, WndState_Check);
        panel->SetSwndFocus(0);
    }
    panel->SetVisible(FALSE, FALSE);
    events->SetMuted(false);
    recycle_[static_cast<size_t>(item.templateIndex)].push_back(panel);
}

BOOL SListView::LayoutPass() {
    const int oldFirst = firstVisible_;
    const int oldTotal = locator_->GetTotalHeight();
    const int scrollPos = siVer_.nPos;
    const int pageBottom = scrollPos + PageHeight();
    const int newFirst = locator_->PositionToItem(scrollPos);
    int position = newFirst >= 0 ? locator_->ItemToPosition(newFirst) : 0;
    const int hoverIndex = hoverPanel_ ? hoverPanel_->GetItemIndex() : -1;
    hoverPanel_ = nullptr;
    std::vector<ItemInfo> old;
    old.swap(visible_);

    const RECT client = GetClientArea();
    const int width = client.right - client.left;
    const bool fixed = locator_->HasFixedHeight();
    const int count = GetItemCount();
    const int templates = static_cast<int>(recycle_.size());
    pugi::xml_node itemTemplate = GetTemplate();
    if (newFirst >= 0 && position < pageBottom) {
        for (int i = newFirst; i < count; ++i) {
            const DWORD state = (i == hoverIndex ? DWORD{WndState_Hover} : 0u) | (i == selected_ ? DWORD{WndState_Check} : 0u);
            int templateIndex = adapter_->GetTemplateIndex(i, state);
            if (templateIndex < 0 || templateIndex >= templates) {
                LOOM_LOG(kLogError, "LOOM::SListView::LayoutVisibleItems", "item %d: template %d of %d; 0 is used", i,
                         templateIndex, templates);
                templateIndex = 0;
            }
            SItemPanel* panel = TakePanel(i, templateIndex, old, oldFirst);
            panel->SetItemIndex(i);
            panel->SetVisible(TRUE, FALSE);
            RECT rect{0, 0, width, 0};
            if (fixed) {
                rect.bottom = locator_->GetItemHeight(i);
                panel->Move(&rect);
            }
            panel->GetEventSet()->SetMuted(true);
            panel->ChangeItemState(state, 0);
            panel->GetEventSet()->SetMuted(false);
            if (state & WndState_Hover) hoverPanel_ = panel;
            adapter_->GetView(i, panel, itemTemplate);
            panel->ColorizeTree(GetColorize());
            if (!fixed) {
                const SIZE size = adapter_->MeasureItem(i, panel, &rect);
                rect.bottom = std::max(0, static_cast<int>(size.cy));
                panel->Move(&rect);
                locator_->SetItemHeight(i, rect.bottom);
            }
            panel->UpdateLayout();
            visible_.push_back(ItemInfo{panel, templateIndex});
            position += rect.bottom - rect.top + locator_->GetDividerSize();
            if (position >= pageBottom) break;
        }
    }
    for (const ItemInfo& item : old) {
        if (item.panel) PutAway(item);
    }
    firstVisible_ = visible_.empty() ? -1 : newFirst;
    return fixed || locator_->GetTotalHeight() == oldTotal;
}

BOOL SListView::OnScroll(BOOL vertical, UINT code, int position) {
    const BOOL changed = SPanel::OnScroll(vertical, code, position);
    if (vertical && changed) {
        LayoutVisibleItems();
        if (code == SB_THUMBTRACK) UpdateNow();
    }
    return changed;
}

int SListView::GetScrollLineSize(BOOL vertical) {
    return locator_ ? locator_->GetLineSize() : SPanel::GetScrollLineSize(vertical);
}

// Selection and rows.

void SListView::SelectItem(int index, bool notify) {
    if (!adapter_ || index >= GetItemCount()) return;
    if (index < 0) index = -1;
    const int previous = selected_;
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
    if (SItemPanel* old = FindItemPanel(previous)) {
        old->SetSwndFocus(0);
        old->ChangeItemState(0, WndState_Check);
        old->SWindow::InvalidateArea(nullptr);
    }
    if (SItemPanel* now = FindItemPanel(index)) {
        now->ChangeItemState(WndState_Check, 0);
        now->SWindow::InvalidateArea(nullptr);
    }
    if (notify) {
        EventLVSelChanged changed(this);
        changed.oldSel_ = previous;
        changed.newSel_ = index;
        FireEvent(&changed);
    }
}

bool SListView::HandleItemClick(EventArgs* args) {
    auto* panel = dynamic_cast<SItemPanel*>(args->sender_);
    if (panel && panel->GetItemIndex() != selected_) SelectItem(panel->GetItemIndex(), true);
    return true;
}

void SListView::EnsureVisible(int index) {
    if (!adapter_ || !locator_ || index < 0 || index >= GetItemCount()) return;
    const int last = firstVisible_ + GetVisibleItemCount() - 1;
    if (index <= firstVisible_) {
        OnScroll(TRUE, SB_THUMBPOSITION, locator_->ItemToPosition(index));
    } else if (index < last) {
        return;
    } else if (index == GetItemCount() - 1) {
        OnScroll(TRUE, SB_BOTTOM, 0);
    } else {
        OnScroll(TRUE, SB_THUMBPOSITION, locator_->ItemToPosition(index + 1) - static_cast<int>(siVer_.nPage));
    }
}

SItemPanel* SListView::FindItemPanel(int index) {
    if (index < 0 || index >= GetItemCount() || firstVisible_ < 0) return nullptr;
    const int offset = index - firstVisible_;
    if (offset < 0 || offset >= GetVisibleItemCount()) return nullptr;
    return visible_[static_cast<size_t>(offset)].panel;
}

SItemPanel* SListView::HitTestItem(POINT& point) {
    for (const ItemInfo& item : visible_) {
        RECT rect;
        GetItemRect(item.panel, rect);
        if (!PtInRect(&rect, point)) continue;
        point.x -= rect.left;
        point.y -= rect.top;
        return item.panel;
    }
    return nullptr;
}

void SListView::RefillItem(int index) {
    SItemPanel* panel = FindItemPanel(index);
    if (!panel || !adapter_) return;
    adapter_->GetView(index, panel, GetTemplate());
    panel->SWindow::InvalidateArea(nullptr);
}

void SListView::BroadcastToItems(UINT message, WPARAM wParam, LPARAM lParam) {
    for (const ItemInfo& item : visible_) item.panel->BroadcastMessage(message, wParam, lParam);
    for (auto& list : recycle_) {
        for (SItemPanel* panel : list) panel->BroadcastMessage(message, wParam, lParam);
    }
}

// IItemContainer.

void SListView::SetItemCapture(SItemPanel* panel, BOOL capture) {
    ISwndContainer* container = GetContainer();
    if (capture) {
        if (container) container->SetSwndCapture(GetHandle());
        capturePanel_ = panel;
    } else {
        if (container) container->ReleaseSwndCapture();
        capturePanel_ = nullptr;
    }
}

BOOL SListView::GetItemRect(SItemPanel* panel, RECT& rect) {
    const RECT client = GetClientArea();
    const int index = panel ? panel->GetItemIndex() : -1;
    rect = client;
    if (!locator_ || index < 0) {
        rect.bottom = rect.top;
        return TRUE;
    }
    rect.top = client.top + locator_->ItemToPosition(index) - siVer_.nPos;
    rect.bottom = rect.top + locator_->GetItemHeight(index);
    return TRUE;
}

// Scale, colour and language reach the rows, shown or idle.

void SListView::ApplyColorize(COLORREF colour) {
    SPanel::ApplyColorize(colour);
    if (dividerSkin_) dividerSkin_->Colorize(colour);
    BroadcastToItems(UM_SETCOLORIZE, colour);
}

int SListView::RetranslateTexts() {
    const int result = SPanel::RetranslateTexts();
    BroadcastToItems(UM_SETLANGUAGE);
    return result;
}

void SListView::ApplyScale(int scale) {
    SPanel::ApplyScale(scale);
    RescaleSkin(dividerSkin_, scale);
    if (locator_) locator_->SetScale(scale);
    BroadcastToItems(UM_SETSCALE, static_cast<WPARAM>(scale));
    // Rows change height with the scale.
    if (adapter_ && locator_) {
        UpdateScrollRange();
        LayoutVisibleItems();
    }
}

}  // namespace LOOM
