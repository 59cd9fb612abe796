// The combo box whose drop-down holds a list view: its items are the rows an adapter makes,
// and the text it shows is the adapter's text of the selected row.
#pragma once

#include "control/SComboBase.h"

namespace LOOM {

class SListView;

class SComboView : public SComboBase {
public:
    static const wchar_t* StaticClassTag() { return L"comboview"; }

    SComboView() = default;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"comboview"; }
    BOOL FireEvent(EventArgs* args) override;
    void ApplyScale(int scale) override;

    int GetCurSel() const override;
    int GetCount() const override;
    BOOL SetCurSel(int index) override;
    TStringT<wchar_t> GetItemText(int index, BOOL raw = FALSE) const override;
    BOOL OnSelChanged() override;
    BOOL CreateListBox(pugi::xml_node element) override;
    int GetListBoxHeight() override;

    void OnCreateDropDown(SDropDownWnd* dropDown) override;
    void OnDestroyDropDown(SDropDownWnd* dropDown) override;

    // Null before the children are made.
    SListView* GetListView() const;

private:
    // The selection subscribers last heard of: the list view moves its selection by key
    // without telling anyone.
    int reportedSel_ = -1;
};

}  // namespace LOOM
