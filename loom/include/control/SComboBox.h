// The combo box whose drop-down holds a list box of text items with optional icons, filled
// from the layout's "items" or by the application through the list box.
#pragma once

#include "control/SComboBase.h"

namespace LOOM {

class SListBox;

class SComboBox : public SComboBase {
public:
    static const wchar_t* StaticClassTag() { return L"combobox"; }

    SComboBox() = default;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"combobox"; }
    BOOL FireEvent(EventArgs* args) override;
    int RetranslateTexts() override;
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
    SListBox* GetListBox() const;
};

}  // namespace LOOM
