/*
 * Builds a popup menu from XML, keeps the data its owner-drawn items point to, and shows it.
 * LoadMenu creates the top menu and BuildLevel fills it, calling itself for sub-menus. One
 * SMenuAttr is shared by all levels: a menu handle stores the pointer and holds one reference,
 * which FreeMenu gives back. TrackPopupMenu reads that pointer from the top menu and hands it to a
 * temporary SMenuODWnd that measures and draws while the menu is open. The item data lives in
 * items_, so this object must outlive any use of the menu.
 */
#include "control/SNativeMenu.h"

#include <cwctype>

#include "SApplication.h"
#include "SLog.h"
#include "SNamedValueResolve.h"
#include "SRefPtr.h"
#include "SXml.h"
#include "control/ControlValues.h"
#include "control/MenuNesting.h"
#include "control/SMenuAttr.h"
#include "control/SMenuODWnd.h"

namespace LOOM {

namespace {

// A missing attribute reads as false.
bool BoolAttribute(pugi::xml_node node, const wchar_t* name) {
    pugi::xml_attribute attr = XmlAttribute(node, name);
    return attr && AttributeToBool(XmlValue(attr));
}

// The fallback is used when the attribute is absent, not when its value is no number.
int IntAttribute(pugi::xml_node node, const wchar_t* name, int fallback) {
    pugi::xml_attribute attr = XmlAttribute(node, name);
    return attr ? ReadControlInt(XmlValue(attr)) : fallback;
}

// The reference is taken only once the menu really stores the pointer. FreeMenu releases what it
// finds stored, so the counts stay equal even if SetMenuInfo fails.
void AttachAttr(HMENU menu, SMenuAttr* attr) {
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_MENUDATA;
    info.dwMenuData = reinterpret_cast<ULONG_PTR>(attr);
    if (::SetMenuInfo(menu, &info)) attr->AddRef();
}

bool HasChildElement(pugi::xml_node node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) return true;
    }
    return false;
}

// The item's text: its own trimmed text, else its "text" attribute; named strings resolved,
// then translated in the menu's context.
TStringT<wchar_t> ItemText(pugi::xml_node node, const SMenuAttr* attr) {
    TStringT<wchar_t> text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Only direct text counts; text inside child elements belongs to the sub-menu's items.
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += XmlText(child);
    }
    text.TrimBlank();
    if (text.IsEmpty()) text = XmlValue(XmlAttribute(node, L"text"));
    text = ResolveStringValue(text);
    TStringT<wchar_t> translated;
    // Without an application there is no translator, and the resolved text is used as it is.
    if (SApplication* app = SApplication::GetSingletonPtr()) {
        app->TranslateString(translated, text, attr->trCtx_);
        return translated;
    }
    return text;
}

// The key is the character after the first ampersand, in lower case: "E&xit" has it at 1 and gives
// x. In "Save&" it is the last character, 4 + 1 reaches the length 5, and the result is 0 for no
// key.
wchar_t AccessKeyOf(const TStringT<wchar_t>& text) {
    const int amp = text.Find(L'&');
    if (amp < 0 || amp + 1 >= text.GetLength()) return 0;
    return static_cast<wchar_t>(std::towlower(text[amp + 1]));
}

}  // namespace

SNativeMenu::~SNativeMenu() {
    if (menu_ && ::IsMenu(menu_)) {
        // Has to come before DestroyMenu, which also destroys the sub-menus: afterwards their
        // stored attribute pointers could not be read and released.
        FreeMenu(menu_);
        ::DestroyMenu(menu_);
    }
}

// The pointer is borrowed: no reference is added, so it holds as long as the menu keeps its own.
SMenuAttr* SNativeMenu::GetMenuAttr(HMENU menu) {
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_MENUDATA;
    if (!::GetMenuInfo(menu, &info)) return nullptr;
    return reinterpret_cast<SMenuAttr*>(info.dwMenuData);
}

// Works once per object, since a second call finds menu_ set and returns FALSE. TRUE means that
// the menu exists; items that could not be added are logged and left out.
BOOL SNativeMenu::LoadMenu(pugi::xml_node node) {
    if (menu_ || !node) return FALSE;
    menu_ = ::CreatePopupMenu();
    if (!menu_) {
        LOOM_LOG(kLogError, "LOOM::SNativeMenu::LoadMenu", "SNativeMenu::LoadMenu - CreatePopupMenu failed (%lu)",
                 ::GetLastError());
        return FALSE;
    }
    SRefPtr<SMenuAttr> attr = MakeRef<SMenuAttr>();
    attr->LoadXml(node);
    ::SetMenuContextHelpId(menu_, static_cast<DWORD>(IntAttribute(node, L"contextHelpId", 0)));
    // The menus' own references keep the attributes alive after the local attr goes at the end of
    // this function.
    AttachAttr(menu_, attr);
    BuildLevel(menu_, node, attr, 1);
    return TRUE;
}

// Adds the item and sep children of parent to menu, in document order, and skips other elements.
// The top menu is level 1, and a popup item at kDeepestMenuLevel becomes a plain item, which
// bounds the recursion.
void SNativeMenu::BuildLevel(HMENU menu, pugi::xml_node parent, SMenuAttr* attr, int level) {
    for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        TStringT<wchar_t> tag = XmlName(node);
        if (AttributeNameIs(tag, L"sep")) {
            ::AppendMenuW(menu, MF_SEPARATOR | MF_OWNERDRAW, 0, nullptr);
            continue;
        }
        if (!AttributeNameIs(tag, L"item")) continue;
        // The popup attribute allows a sub-menu that is still empty.
        bool popup = HasChildElement(node) || BoolAttribute(node, L"popup");
        // The menu stores the raw address of this data. Holding it through unique_ptr keeps that
        // address fixed while items_ grows.
        items_.push_back(std::make_unique<SNativeMenuItemData>());
        SNativeMenuItemData* data = items_.back().get();
        data->icon = IntAttribute(node, L"icon", -1);
        // Going through unsigned stops sign extension: -1 is stored as 0xFFFFFFFF in a 64-bit
        // build too.
        data->userData = static_cast<ULONG_PTR>(static_cast<unsigned>(IntAttribute(node, L"userData", 0)));
        data->text = ItemText(node, attr);
        // Taken from the translated text, so the key follows the language shown.
        data->accessKey = AccessKeyOf(data->text);
        if (popup && level == kDeepestMenuLevel) {
            // The item stays, as a plain one; only what would nest deeper goes.
            LOOM_LOG(kLogWarning, "LOOM::SNativeMenu::LoadMenu",
                     "SNativeMenu - sub-menu of item %d \"%S\" left out: menus nest at most %d levels",
                     IntAttribute(node, L"id", 0), static_cast<const wchar_t*>(data->text), kDeepestMenuLevel);
            popup = false;
        }
        const UINT grayed = BoolAttribute(node, L"disable") ? MF_GRAYED : 0;
        BOOL added = FALSE;
        if (popup) {
            HMENU sub = ::CreatePopupMenu();
            if (sub) {
                AttachAttr(sub, attr);
                ::SetMenuContextHelpId(sub, static_cast<DWORD>(IntAttribute(node, L"contextHelpId", 0)));
                added = ::AppendMenuW(menu, MF_POPUP | MF_OWNERDRAW | grayed, reinterpret_cast<UINT_PTR>(sub),
                                      reinterpret_cast<LPCWSTR>(data));
                // Once appended, the sub-menu belongs to its parent and goes with it. If appending
                // fails it has no owner, so its attribute reference and handle are given up here.
                if (added) {
                    BuildLevel(sub, node, attr, level + 1);
                } else {
                    FreeMenu(sub);
                    ::DestroyMenu(sub);
                }
            }
        } else {
            UINT flags = MF_OWNERDRAW | grayed;
            if (BoolAttribute(node, L"check")) flags |= MF_CHECKED;
            // A radio item is always checked as well; the type bit just selects the other mark in
            // SMenuODWnd::DrawItem.
            if (BoolAttribute(node, L"radio")) flags |= MFT_RADIOCHECK | MF_CHECKED;
            added = ::AppendMenuW(menu, flags, static_cast<UINT_PTR>(IntAttribute(node, L"id", 0)),
                                  reinterpret_cast<LPCWSTR>(data));
        }
        if (!added) {
            LOOM_LOG(kLogError, "LOOM::SNativeMenu::LoadMenu", "SNativeMenu - item \"%S\" could not be added (%lu)",
                     static_cast<const wchar_t*>(data->text), ::GetLastError());
            // The last entry is still this item's: children are added only after a successful
            // append.
            items_.pop_back();
        }
    }
}

// Gives back the attribute references of a menu and its sub-menus, deepest first, but destroys no
// handle; callers do that next. The stored pointer is cleared before Release, so the menu never
// holds a dead one and a second call releases nothing.
void SNativeMenu::FreeMenu(HMENU menu) {
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_SUBMENU;
        if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
        if (info.hSubMenu) FreeMenu(info.hSubMenu);
    }
    if (SMenuAttr* attr = GetMenuAttr(menu)) {
        MENUINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = MIM_MENUDATA;
        ::SetMenuInfo(menu, &info);
        attr->Release();
    }
}

// Shows the menu and returns the chosen id, or 0 if nothing was chosen or the menu could not be
// shown. The call lasts until the menu closes, which is why the drawing window can be a local
// object.
int SNativeMenu::TrackPopupMenu(UINT flags, int x, int y, HWND owner, const RECT* exclude) {
    if (!menu_) return 0;
    SMenuODWnd odWnd(owner, GetMenuAttr(menu_));
    if (!odWnd.Create(L"LOOM_MENU_OD", WS_POPUP, WS_EX_NOACTIVATE, 0, 0, 0, 0, nullptr, nullptr)) {
        LOOM_LOG(kLogError, "LOOM::SNativeMenu::TrackPopupMenu", "SNativeMenu - owner-draw window not made (%lu)",
                 ::GetLastError());
        return 0;
    }
    // A popup menu closes on a click elsewhere only if its application is in the foreground.
    if (owner && ::IsWindow(owner) && ::IsWindowEnabled(owner)) ::SetForegroundWindow(owner);
    TPMPARAMS params{};
    params.cbSize = sizeof(params);
    if (exclude) params.rcExclude = *exclude;
    // TPM_RETURNCMD is always added, so the system sends no WM_COMMAND to the short-lived drawing
    // window. The choice comes back as the result and is passed to the owner below, unless the
    // caller asked for the return value itself.
    const int result = static_cast<int>(
        ::TrackPopupMenuEx(menu_, flags | TPM_RETURNCMD, x, y, odWnd.GetHwnd(), exclude ? &params : nullptr));
    odWnd.DestroyWindow();
    if (result != 0 && !(flags & TPM_RETURNCMD) && owner) ::SendMessageW(owner, WM_COMMAND, static_cast<WPARAM>(result), 0);
    return result;
}

}  // namespace LOOM
