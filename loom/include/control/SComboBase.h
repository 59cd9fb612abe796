// What the combo boxes share: the value shown with a drop button at the right, the drop-down
// window's life and placement, stepping the selection with the arrow keys and the wheel, and
// the selection and drop-down events. The kinds differ in the list they open.
#pragma once

#include <pugixml.hpp>

#include "SWindow.h"
#include "SXml.h"
#include "control/ComboEvents.h"
#include "control/ISDropDownOwner.h"
#include "control/SDropDownWnd.h"

namespace LOOM {

class SComboBase : public SWindow, public ISDropDownOwner {
public:
    static const wchar_t* StaticClassTag() { return L"combobase"; }
    // The ids of the parts.
    enum : int { kEditId = -100, kListId = -200 };
    // Drop-button states.
    enum : int { kBtnNormal = 0, kBtnHover = 1, kBtnPushed = 2 };

    SComboBase();
    ~SComboBase() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"combobase"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    // Drop-down-list mode: the selected item's text ("" without a selection).
    TStringT<wchar_t> GetWindowText(BOOL raw = FALSE) const override;
    void SetWindowText(const wchar_t* text) override;
    void ApplyColorize(COLORREF colour) override;
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    BOOL FireEvent(EventArgs* args) override;
    UINT GetWantedKeys() override { return 1; }
    BOOL IsFocusable() const override;
    void ArrangeChildren() override;
    RECT GetTextArea() const override;
    int RetranslateTexts() override;
    void ApplyScale(int scale) override;

    virtual int GetCurSel() const = 0;
    virtual int GetCount() const = 0;
    // TRUE when the selection changed.
    virtual BOOL SetCurSel(int index) = 0;
    virtual TStringT<wchar_t> GetItemText(int index, BOOL raw = FALSE) const = 0;
    // The first index from start on whose raw text is exactly the text; -1 for none.
    virtual int FindItemByText(const wchar_t* text, int start = 0) const;
    virtual BOOL OnSelChanged();
    virtual BOOL CreateListBox(pugi::xml_node element) = 0;
    virtual int GetListBoxHeight() = 0;

    void DropDown();
    void CloseUp();
    // The drop-down's screen rectangle for that height; TRUE when it lies below the combo.
    BOOL ComputeDropDownRect(int height, RECT* rect) const;
    BOOL IsDropDownList() const { return dropDown_ != 0; }
    SDropDownWnd* GetDropDownWnd() const { return dropDownWnd_; }
    int GetDropButtonState() const { return btnState_; }
    RECT GetDropButtonRect() const;
    int GetAnimateTime() const { return animateTime_; }

    // ISDropDownOwner.
    SWindow* GetDropDownOwner() override { return this; }
    void OnCreateDropDown(SDropDownWnd* dropDown) override;
    void OnDestroyDropDown(SDropDownWnd* dropDown) override;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // While open: the list's selection change reports at once, its command closes. TRUE when
    // the event was one of those.
    BOOL HandleListEvent(EventArgs* args, int selChangedId);
    // An editable combo shows the chosen item's text, without that counting as typing.
    void ShowSelectionInEdit();
    // Lends the list to the open drop-down, and takes it back.
    void ShowListIn(SDropDownWnd* dropDown, SWindow* list);
    void TakeListBack(SDropDownWnd* dropDown, SWindow* list);
    // Makes the list window of the "listStyle" element: the class named by "wndclass" (else
    // the default) must be one of the accepted class; the list belongs to this combo.
    SWindow* MakeList(pugi::xml_node element, const wchar_t* defaultClass, const wchar_t* requiredClass);
    // The list's own height with its margins, for lists sized by their content.
    int DropHeightPx() const { return dropHeight_.ToPixels(GetScale()); }
    static int ListMarginsPx(SWindow* list);
    // Makes the edit part of an editable combo from its "editStyle" element.
    void CreateEditPart(pugi::xml_node editStyle);
    void ReleaseList();

    SWindow* editPart_ = nullptr;
    int btnState_ = kBtnNormal;
    ISkinObj* btnSkin_ = nullptr;
    int dropDown_ = 1;
    SLayoutSize dropHeight_;
    int animateTime_ = 200;
    int curSel_ = -1;
    SDropDownWnd* dropDownWnd_ = nullptr;
    SXmlDoc dropDownStyle_;
    int autoFitDropBtn_ = 1;
    SWindow* list_ = nullptr;  // owned; lent to the drop-down's root while it is open

private:
    void Paint(IRenderTarget* target);
    void TrackButtonHover(POINT point);
    void SetButtonState(int state);
    void StepSelection(int delta);
};

}  // namespace LOOM
