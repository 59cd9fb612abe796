/*
 * Backs a combo box with a list box filled from the control's XML. The list lives in list_, which
 * CreateListBox sets; until then the queries answer -1, 0 or empty text. A selection made in code
 * runs through SetCurSel to OnSelChanged, while the list's own selection event is offered to
 * HandleListEvent first. The drop-down window borrows the list while it is open and gives it back
 * when it closes.
 */
#include "control/SComboBox.h"

#include <cwchar>

#include "control/ControlValues.h"
#include "control/ListBoxEvents.h"
#include "control/SListBox.h"

namespace LOOM {

BOOL SComboBox::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"combobox") == 0) || SComboBase::IsClassName(name);
}

SListBox* SComboBox::GetListBox() const { return static_cast<SListBox*>(list_); }

int SComboBox::GetCurSel() const { return list_ ? GetListBox()->GetCurSel() : -1; }

int SComboBox::GetCount() const { return list_ ? GetListBox()->GetCount() : 0; }

TStringT<wchar_t> SComboBox::GetItemText(int index, BOOL raw) const {
    return list_ ? GetListBox()->GetItemText(index, raw != FALSE) : TStringT<wchar_t>();
}

BOOL SComboBox::SetCurSel(int index) {
    if (!list_ || !GetListBox()->SetCurSel(index)) return FALSE;
    OnSelChanged();
    return TRUE;
}

BOOL SComboBox::OnSelChanged() {
    ShowSelectionInEdit();
    Invalidate();
    return SComboBase::OnSelChanged();
}

BOOL SComboBox::FireEvent(EventArgs* args) {
    if (HandleListEvent(args, EventLBSelChanged::EventID)) return TRUE;
    return SComboBase::FireEvent(args);
}

int SComboBox::RetranslateTexts() {
    const int result = SComboBase::RetranslateTexts();
    if (list_) list_->SendSwndMessage(UM_SETLANGUAGE);
    return result;
}

void SComboBox::ApplyScale(int scale) {
    SComboBase::ApplyScale(scale);
    if (list_) list_->SendSwndMessage(UM_SETSCALE, scale);
}

BOOL SComboBox::CreateListBox(pugi::xml_node element) {
    list_ = MakeList(element, L"listbox", SListBox::StaticClassTag());
    if (!list_) return FALSE;
    SListBox* list = GetListBox();
    for (pugi::xml_node item = XmlChild(XmlChild(element, L"items"), L"item"); item;
         item = XmlNextSibling(item, L"item")) {
        const TStringT<wchar_t> icon = XmlValue(XmlAttribute(item, L"icon"));
        list->AddString(XmlValue(XmlAttribute(item, L"text")), icon.IsEmpty() ? 0 : ReadControlInt(icon),
                        static_cast<unsigned>(ReadControlInt(XmlValue(XmlAttribute(item, L"data")))));
    }
    // An index can only be selected once its row exists, so the starting selection waits until the
    // loop has added the items.
    if (curSel_ != -1) SetCurSel(curSel_);
    return TRUE;
}

// Rows are taken to be equally high: 5 rows of 20 with 4 for margins need 104 and fit a limit of
// 200, while 30 rows are cut to 200. An empty list takes the full limit.
int SComboBox::GetListBoxHeight() {
    const int limit = DropHeightPx();
    if (!list_ || GetCount() == 0) return limit;
    const int content = GetListBox()->GetItemHeight() * GetCount() + ListMarginsPx(list_);
    return content < limit ? content : limit;
}

void SComboBox::OnCreateDropDown(SDropDownWnd* dropDown) {
    SComboBase::OnCreateDropDown(dropDown);
    ShowListIn(dropDown, list_);
    if (list_) GetListBox()->EnsureVisible(GetCurSel());
}

void SComboBox::OnDestroyDropDown(SDropDownWnd* dropDown) {
    TakeListBack(dropDown, list_);
    SComboBase::OnDestroyDropDown(dropDown);
}

}  // namespace LOOM
