/*
 * Backs a combo box with a list view whose rows come from an adapter, so count and text are read
 * there and are 0 or empty while there is none. reportedSel_ holds the selection last announced,
 * or the one found when the drop-down opened. Comparing it with the current selection at closing
 * tells whether a choice still has to be announced.
 */
#include "control/SComboView.h"

#include <cwchar>

#include "ILvAdapter.h"
#include "control/IListViewItemLocator.h"
#include "control/ListViewEvents.h"
#include "control/SListView.h"

namespace LOOM {

BOOL SComboView::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"comboview") == 0) || SComboBase::IsClassName(name);
}

SListView* SComboView::GetListView() const { return static_cast<SListView*>(list_); }

int SComboView::GetCurSel() const { return list_ ? GetListView()->GetSel() : -1; }

int SComboView::GetCount() const {
    ILvAdapter* adapter = list_ ? GetListView()->GetAdapter() : nullptr;
    return adapter ? adapter->GetCount() : 0;
}

TStringT<wchar_t> SComboView::GetItemText(int index, BOOL raw) const {
    ILvAdapter* adapter = list_ ? GetListView()->GetAdapter() : nullptr;
    if (!adapter || index < 0 || index >= adapter->GetCount()) return TStringT<wchar_t>();
    TStringT<wchar_t> text = adapter->GetItemText(index);
    return raw ? text : TranslateInContext(text);
}

BOOL SComboView::SetCurSel(int index) {
    if (!list_) return FALSE;
    // Any negative index means no selection, so -5 becomes -1 and clears the current row. Asking
    // for the row already selected returns FALSE and announces nothing.
    if (index < 0) index = -1;
    if (index == GetListView()->GetSel() || index >= GetCount()) return FALSE;
    GetListView()->SelectItem(index, false);
    OnSelChanged();
    return TRUE;
}

BOOL SComboView::OnSelChanged() {
    ShowSelectionInEdit();
    Invalidate();
    // Noted before the base runs, so that closing the drop-down later does not announce the same
    // row again.
    reportedSel_ = GetCurSel();
    return SComboBase::OnSelChanged();
}

BOOL SComboView::FireEvent(EventArgs* args) {
    if (HandleListEvent(args, EventLVSelChanged::EventID)) return TRUE;
    return SComboBase::FireEvent(args);
}

void SComboView::ApplyScale(int scale) {
    SComboBase::ApplyScale(scale);
    if (list_) list_->SendSwndMessage(UM_SETSCALE, scale);
}

BOOL SComboView::CreateListBox(pugi::xml_node element) {
    list_ = MakeList(element, L"listview", SListView::StaticClassTag());
    return list_ != nullptr;
}

int SComboView::GetListBoxHeight() {
    const int limit = DropHeightPx();
    IListViewItemLocator* locator = list_ ? GetListView()->GetItemLocator() : nullptr;
    if (!locator || GetCount() == 0) return limit;
    const int content = locator->GetTotalHeight() + ListMarginsPx(list_);
    return content < limit ? content : limit;
}

void SComboView::OnCreateDropDown(SDropDownWnd* dropDown) {
    reportedSel_ = GetCurSel();
    SComboBase::OnCreateDropDown(dropDown);
    ShowListIn(dropDown, list_);
    if (list_) GetListView()->EnsureVisible(GetCurSel());
}

// The list is taken back before the base does its part, and the selection is compared last. Opened
// on row 2, moved to row 5 and left by Escape, 5 differs from 2 and OnSelChanged runs.
void SComboView::OnDestroyDropDown(SDropDownWnd* dropDown) {
    TakeListBack(dropDown, list_);
    SComboBase::OnDestroyDropDown(dropDown);
    // A choice made with the arrow keys and kept by Escape or a click outside is still a choice.
    if (dropDown->GetExitCode() != SDropDownWnd::kExitChosen && GetCurSel() != reportedSel_) OnSelChanged();
}

}  // namespace LOOM
