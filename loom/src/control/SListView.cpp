// The list view: its attributes and template, the locator, the layout of the visible rows,
// the scroll range, painting the rows with their dividers, and sizing.
#include "control/SListView.h"

#include <windowsx.h>

#include <algorithm>
#include <cwchar>

#include "SLog.h"
#include "SNamedValueResolve.h"
#include "control/ControlValues.h"
#include "control/SListViewItemLocator.h"

namespace LOOM {

namespace {

// Measured rows can change the total height; after this many passes the layout stands.
constexpr int kMaxLayoutPasses = 8;

}  // namespace

SListView::SListView() { eventSet_.RegisterEvent(EventOfPanel::EventID, L"on_event_of_panel"); }

SListView::~SListView() = default;

BOOL SListView::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"listview") == 0) || SIndexedItemView::IsClassName(name);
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
    return SIndexedItemView::ApplyAttribute(name, value, loading);
}

BOOL SListView::CreateChildrenFromXml(pugi::xml_node element) {
    pugi::xml_node itemTemplate = XmlChild(element, L"template");
    if (!itemTemplate) return TRUE;
    // The template is set first because setting the locator reloads the data, which can lay out
    // rows at once.
    SetTemplate(itemTemplate);
    SetItemLocator(MakeListViewItemLocator(itemTemplate, dividerSize_));
    return TRUE;
}

// Locator.

void SListView::SetItemLocator(IListViewItemLocator* locator) {
    // The locator needs the adapter and the scale before ReloadData rebuilds it. With a null
    // locator GetItemCount gives 0 and ReloadData returns without doing anything.
    locator_ = locator;
    if (locator) {
        locator->SetAdapter(adapter_);
        locator->SetScale(GetScale());
    }
    ReloadData();
}

int SListView::GetItemCount() const {
    if (!adapter_ || !locator_) return 0;
    // This can be lower than the adapter's own count, so loops and index checks must use it and
    // not adapter_->GetCount().
    return LocatableItemCount(adapter_, locator_->GetLineSize(), locator_->HasFixedHeight());
}

void SListView::ReloadData() {
    if (!adapter_ || !locator_) return;
    // The order matters: the rebuilt locator supplies the total height, UpdateScrollRange uses
    // that to limit the scroll position, and the layout then starts from that position.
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

void SListView::OnItemChanged(int index) {
    if (firstVisible_ < 0 || index < firstVisible_ || index >= firstVisible_ + GetVisibleItemCount()) return;
    // A row of fixed height can be refilled in place. Otherwise its new content may change its
    // height and move the rows below, so the whole page is laid out again.
    if (locator_ && locator_->HasFixedHeight()) RefillItem(index);
    else LayoutVisibleItems();
}

// Scroll range and layout.

int SListView::PageHeight() const {
    const RECT client = GetClientArea();
    return client.bottom - client.top;
}

// Works out from the locator's total height whether a vertical bar is needed, and pulls the scroll
// position back into range. The client area may change as a result, so callers lay out the rows
// afterwards.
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
        // With a total of 1000 and a height of 300, nMax is 999 and the furthest position is 700.
        siVer_.nMax = total - 1;
        // The last page starts at total - height; one pixel less would leave the bottom row cut.
        siVer_.nPos = std::min(siVer_.nPos, total - height);
    } else {
        siVer_.nMax = std::max(0, height - 1);
        siVer_.nPos = 0;
    }
    SetScrollPos(TRUE, siVer_.nPos, FALSE);
    // The non-client area has to be worked out again because barsShown_ may have changed.
    SendSwndMessage(WM_NCCALCSIZE);
    Invalidate();
}

void SListView::LayoutVisibleItems() {
    // inLayout_ drops nested calls, which could otherwise come from the adapter or from messages
    // sent by UpdateScrollRange while visible_ is half built.
    if (!adapter_ || !locator_ || inLayout_) return;
    inLayout_ = TRUE;
    for (int pass = 0; pass < kMaxLayoutPasses; ++pass) {
        if (LayoutPass()) break;
        // The pass changed the total height, so the range and possibly the position are out of
        // date; they are corrected before the next pass.
        UpdateScrollRange();
    }
    inLayout_ = FALSE;
}

// Fills visible_ from the row at the scroll position down to the bottom of the page, offering the
// old rows to ShowRow for reuse. Returns FALSE when measuring changed the total height, which
// tells LayoutVisibleItems to run another pass.
BOOL SListView::LayoutPass() {
    const int oldFirst = firstVisible_;
    const int oldTotal = locator_->GetTotalHeight();
    const int scrollPos = siVer_.nPos;
    const int pageBottom = scrollPos + PageHeight();
    const int newFirst = locator_->PositionToItem(scrollPos);
    int position = newFirst >= 0 ? locator_->ItemToPosition(newFirst) : 0;
    // The index is read before the pointer is cleared, since the hovered panel may be put away or
    // given to another row in this pass.
    const int hoverIndex = hoverPanel_ ? hoverPanel_->GetItemIndex() : -1;
    hoverPanel_ = nullptr;
    std::vector<Row> old;
    old.swap(visible_);

    const RECT client = GetClientArea();
    const int width = client.right - client.left;
    const bool fixed = locator_->HasFixedHeight();
    const int count = GetItemCount();
    if (newFirst >= 0 && position < pageBottom) {
        for (int i = newFirst; i < count; ++i) {
            RECT rect{0, 0, width, fixed ? locator_->GetItemHeight(i) : 0};
            const Row row = ShowRow(i, hoverIndex, old, oldFirst, fixed ? &rect : nullptr);
            if (!fixed) {
                const SIZE size = adapter_->MeasureItem(i, row.panel, &rect);
                rect.bottom = std::max(0, static_cast<int>(size.cy));
                row.panel->Move(&rect);
                // The measured height goes back to the locator, so later positions, painting and
                // the total height agree with it.
                locator_->SetItemHeight(i, rect.bottom);
            }
            row.panel->UpdateLayout();
            visible_.push_back(row);
            // Position starts at the top of the first row, which may lie above the page. With
            // scrollPos 50, a page of 100, 40-pixel rows, dividers of 2 and row 1 starting at 42,
            // it runs 84, 126, 168 and stops after row 3, past 150.
            position += rect.bottom - rect.top + locator_->GetDividerSize();
            if (position >= pageBottom) break;
        }
    }
    // An entry that still has a panel was not reused above, so its panel is put away here.
    for (const Row& row : old) {
        if (row.panel) PutAway(row);
    }
    firstVisible_ = visible_.empty() ? -1 : newFirst;
    return fixed || locator_->GetTotalHeight() == oldTotal;
}

BOOL SListView::OnScroll(BOOL vertical, UINT code, int position) {
    const BOOL changed = SIndexedItemView::OnScroll(vertical, code, position);
    if (vertical && changed) {
        LayoutVisibleItems();
        // Painting at once lets the rows follow the thumb while it is dragged.
        if (code == SB_THUMBTRACK) UpdateNow();
    }
    return changed;
}

int SListView::GetScrollLineSize(BOOL vertical) {
    return locator_ ? locator_->GetLineSize() : SIndexedItemView::GetScrollLineSize(vertical);
}

// Rows.

void SListView::EnsureVisible(int index) {
    if (!adapter_ || !locator_ || index < 0 || index >= GetItemCount()) return;
    // With no rows laid out, firstVisible_ is -1 and last is -2, so a valid index reaches one of
    // the two final branches and scrolls.
    const int last = firstVisible_ + GetVisibleItemCount() - 1;
    // The first visible row is included because its top may be cut off. Likewise the last one is
    // not covered by the early return below, since its bottom may be cut.
    if (index <= firstVisible_) {
        OnScroll(TRUE, SB_THUMBPOSITION, locator_->ItemToPosition(index));
    } else if (index < last) {
        return;
    } else if (index == GetItemCount() - 1) {
        OnScroll(TRUE, SB_BOTTOM, 0);
    } else {
        // Puts the end of the row at the bottom of the page: if the next row starts at 420 and the
        // page is 300, the position becomes 120.
        OnScroll(TRUE, SB_THUMBPOSITION, locator_->ItemToPosition(index + 1) - static_cast<int>(siVer_.nPage));
    }
}

void SListView::RefillItem(int index) {
    SItemPanel* panel = FindItemPanel(index);
    if (!panel || !adapter_) return;
    adapter_->GetView(index, panel, GetTemplate());
    panel->SWindow::InvalidateArea(nullptr);
}

void SListView::Paint(IRenderTarget* target) {
    if (!target) return;
    if (dataInvalidated_) {
        // Cleared before the layout, so that a flag set again during it still counts at the next
        // paint.
        dataInvalidated_ = FALSE;
        LayoutVisibleItems();
    }
    PaintState state;
    PreparePaint(target, state);
    if (firstVisible_ >= 0 && locator_) {
        const RECT client = GetClientArea();
        target->PushClipRect(&client, RGN_AND);
        RECT clip;
        target->GetClipBox(&clip);
        // The first row usually starts above the client area: at position 42 with a scroll
        // position of 50, y is 8 pixels above the top. The clip hides that part.
        int y = client.top + locator_->ItemToPosition(firstVisible_) - siVer_.nPos;
        const int divider = locator_->GetDividerSize();
        for (const Row& item : visible_) {
            const RECT row{client.left, y, client.right, y + locator_->GetItemHeight(item.panel->GetItemIndex())};
            RECT shown;
            if (IntersectRect(&shown, &row, &clip)) item.panel->Draw(target, &row);
            const RECT line{client.left, row.bottom, client.right, row.bottom + divider};
            if (dividerSkin_ && divider > 0) dividerSkin_->DrawPart(target, &line, 0);
            // y moves on for rows outside the clip too, because each row's place depends on those
            // before it.
            y = line.bottom;
        }
        target->PopClip();
    }
    FinishPaint(target, state);
}

BOOL SListView::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_PAINT:
            Paint(reinterpret_cast<IRenderTarget*>(wParam));
            msgHandled_ = TRUE;
            result = 0;
            return TRUE;
        case WM_SIZE: {
            HandleSize(static_cast<UINT>(wParam), SIZE{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            UpdateScrollRange();
            const RECT client = GetClientArea();
            for (const Row& item : visible_) {
                const int height = locator_ ? locator_->GetItemHeight(item.panel->GetItemIndex()) : 0;
                // Panels are kept at the origin with only their size set; Paint and RowRect work
                // out where a row stands in the view.
                const RECT rect{0, 0, client.right - client.left, height};
                item.panel->Move(&rect);
            }
            LayoutVisibleItems();
            msgHandled_ = TRUE;
            result = 0;
            return TRUE;
        }
        default:
            return SIndexedItemView::HandleSwndMessage(message, wParam, lParam, result);
    }
}

// Gives the row's place in the view without its divider. On FALSE, with no locator or a panel that
// has no index, rect is left untouched.
BOOL SListView::RowRect(SItemPanel* panel, RECT* rect) const {
    const int index = panel->GetItemIndex();
    if (!locator_ || index < 0) return FALSE;
    const RECT client = GetClientArea();
    *rect = client;
    rect->top = client.top + locator_->ItemToPosition(index) - siVer_.nPos;
    rect->bottom = rect->top + locator_->GetItemHeight(index);
    return TRUE;
}

void SListView::ApplyColorize(COLORREF colour) {
    SIndexedItemView::ApplyColorize(colour);
    if (dividerSkin_) dividerSkin_->Colorize(colour);
}

void SListView::ApplyScale(int scale) {
    SIndexedItemView::ApplyScale(scale);
    RescaleSkin(dividerSkin_, scale);
    // The locator must have the new scale before the scroll range is computed from its total
    // height.
    if (locator_) locator_->SetScale(scale);
    // Rows change height with the scale.
    if (adapter_ && locator_) {
        UpdateScrollRange();
        LayoutVisibleItems();
    }
}

}  // namespace LOOM
