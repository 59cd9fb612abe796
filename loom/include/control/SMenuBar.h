// A window's menu bar: a row of buttons, each owning a popup menu that drops below it when
// pressed. While one menu is open, pointing at another button switches to that button's menu.
#pragma once

#include <vector>

#include "SXml.h"
#include "control/SButton.h"
#include "control/SMenuEx.h"

namespace LOOM {

class SMenuBar;

// A command chosen from one of the bar's menus.
class EventSelectMenu : public EventArgs {
    LOOM_EVENT_CLASS(22150, L"on_select_menu")
    using EventArgs::EventArgs;
    UINT id_ = 0;
    SMenuEx* menu_ = nullptr;
};

// One button of a menu bar with the menu it opens.
class SMenuItem : public SButton {
public:
    static const wchar_t* StaticClassTag() { return L"menuItem"; }
    // Timer that opens this button's menu once the menu it replaces has closed.
    enum : char { kTimerSwitch = 10 };

    // Builds the menu from the menu resource name; IsMenuLoaded tells whether that worked.
    SMenuItem(SMenuBar* bar, const wchar_t* menuName);

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"menuItem"; }

    BOOL IsMenuLoaded() const { return loaded_; }
    SMenuEx& GetMenu() { return menu_; }
    // Runs this button's menu below it and reports a chosen command.
    void PopupMenu();

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    SMenuBar* bar_;
    TStringT<wchar_t> menuName_;
    BOOL loaded_ = FALSE;
    SMenuEx menu_;
};

class SMenuBar : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"menubar"; }
    // Every button has this size, whatever its text.
    enum { kButtonWidth = 49, kButtonHeight = 20 };

    SMenuBar();
    ~SMenuBar() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"menubar"; }
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    void ArrangeChildren() override;

    // Adds a button for the menu resource at index (negative: at the end); FALSE when the
    // name is null or names no menu.
    BOOL Insert(const wchar_t* text, const wchar_t* menuName, int index);
    int GetButtonCount() const { return static_cast<int>(buttons_.size()); }
    SMenuItem* GetButton(int index) const;

    BOOL IsRunning() const { return running_; }
    SMenuItem* GetCurrent() const { return current_; }

private:
    friend class SMenuItem;
    void PlaceButtons();

    std::vector<SMenuItem*> buttons_;  // owned as children of the bar
    SXmlDoc btnStyle_;
    BOOL running_ = FALSE;
    SMenuItem* current_ = nullptr;
};

}  // namespace LOOM
