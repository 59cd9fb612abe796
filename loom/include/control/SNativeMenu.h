// A native popup menu built from XML whose items are all owner-drawn with the framework's
// skins, fonts and colours, and run with the system's TrackPopupMenu. The menu owns its menu
// handles and the data of every item.
#pragma once

#include <windows.h>

#include <pugixml.hpp>

#include <memory>
#include <vector>

#include "TStringT.h"

namespace LOOM {

class SMenuAttr;

// What an owner-drawn item carries (its item data).
struct SNativeMenuItemData {
    int icon = -1;
    TStringT<wchar_t> text;  // translated
    wchar_t accessKey = 0;   // lower case; 0 when none
    ULONG_PTR userData = 0;
};

class SNativeMenu {
public:
    SNativeMenu() = default;
    ~SNativeMenu();
    SNativeMenu(const SNativeMenu&) = delete;
    SNativeMenu& operator=(const SNativeMenu&) = delete;

    // Builds the menu from its element; FALSE when no menu could be made or it is built already.
    BOOL LoadMenu(pugi::xml_node node);
    // Runs the menu. Returns the chosen command (0 when dismissed); without TPM_RETURNCMD the
    // owner also receives WM_COMMAND with it.
    int TrackPopupMenu(UINT flags, int x, int y, HWND owner, const RECT* exclude = nullptr);

    HMENU GetMenu() const { return menu_; }
    // The attributes attached to a menu handle of a tree, or null.
    static SMenuAttr* GetMenuAttr(HMENU menu);

private:
    // `level` counts from 1 for the top menu (kDeepestMenuLevel bounds it).
    void BuildLevel(HMENU menu, pugi::xml_node parent, SMenuAttr* attr, int level);
    // Gives back the attributes attached to the menu and its submenus.
    static void FreeMenu(HMENU menu);

    HMENU menu_ = nullptr;
    // What the owner-drawn items of the tree carry; the menu only points at them.
    std::vector<std::unique_ptr<SNativeMenuItemData>> items_;
};

}  // namespace LOOM
