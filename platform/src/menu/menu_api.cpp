// Building and changing menus: handles, items and their states, and the menu's own data.
#include <windows.h>

#include <cstring>

#include "menu_table.h"

using namespace platform::menu;

namespace {

// The item an AppendMenu/InsertMenu call describes.
bool itemFromFlags(UINT flags, UINT_PTR idNew, LPCWSTR newItem, MenuItem& item) {
  // The MF_ and MFT_ constants share their bit values, so one flags word can be split by mask:
  // type bits here, state bits below. MF_POPUP and MF_BYPOSITION are in neither mask and so never
  // reach the stored record.
  item.type = flags & (MFT_OWNERDRAW | MFT_SEPARATOR | MFT_RADIOCHECK | MFT_MENUBREAK | MFT_MENUBARBREAK |
                       MFT_RIGHTJUSTIFY | MFT_BITMAP);
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  if (flags & MF_POPUP) {
    // For a popup item the id argument carries a menu handle instead. It must name a live menu, or
    // the call fails before anything is inserted.
    item.subMenu = reinterpret_cast<HMENU>(idNew);
    if (!menuOf(item.subMenu)) return false;
  } else if (!(flags & MF_SEPARATOR)) {
    item.id = static_cast<UINT>(idNew);
  }
  // An owner-drawn item keeps the pointer itself as application data. It is not read as a string,
  // since it may point to anything or hold a plain number.
  if (item.isOwnerDraw()) {
    item.data = reinterpret_cast<ULONG_PTR>(newItem);
  } else if (!(flags & (MF_SEPARATOR | MF_BITMAP)) && newItem) {
    // The text is copied into the item, so the caller's buffer need not outlive the call.
    item.text = newItem;
  }
  return true;
}

// Inserts a copy of the item before the given position or id. The end of the list is the default:
// it is used for position -1, for a position past the last item and for an id that is not directly
// in this menu. With 3 items, position 1 inserts before the second and position 7 appends. The
// caller holds the table lock.
bool insertItem(HMENU menu, UINT position, bool byPosition, const MenuItem& item) {
  Menu* m = menuOf(menu);
  if (!m) return false;
  size_t at = m->items.size();
  if (position != static_cast<UINT>(-1)) {
    if (byPosition) {
      if (position < at) at = position;
    } else {
      HMENU holder = nullptr;
      int index = 0;
      // The search can return an item of another menu, whose index would mean nothing in this
      // list, so the index is used only when the holder is this menu.
      if (findItem(menu, position, false, &holder, &index) && holder == menu) at = static_cast<size_t>(index);
    }
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), item);
  return true;
}

}  // namespace

extern "C" {

// Differs from CreateMenu only in the flag handed to addMenu.
HMENU CreatePopupMenu(void) {
  std::lock_guard<std::mutex> g(tableLock());
  return addMenu(true);
}

HMENU CreateMenu(void) {
  std::lock_guard<std::mutex> g(tableLock());
  return addMenu(false);
}

BOOL DestroyMenu(HMENU hMenu) {
  std::lock_guard<std::mutex> g(tableLock());
  if (!menuOf(hMenu)) return FALSE;
  removeMenu(hMenu);
  return TRUE;
}

BOOL IsMenu(HMENU hMenu) {
  std::lock_guard<std::mutex> g(tableLock());
  // A negative answer is a normal result here, so the thread's last error is put back to what it
  // was before the lookup.
  DWORD saved = GetLastError();
  BOOL live = menuOf(hMenu) != nullptr;
  SetLastError(saved);
  return live;
}

// Takes no lock itself: InsertMenuW locks the same non-recursive mutex, and locking it twice on
// one thread would hang. Position -1 makes insertItem append.
BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  return InsertMenuW(hMenu, static_cast<UINT>(-1), uFlags | MF_BYPOSITION, uIDNewItem, lpNewItem);
}

BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  std::lock_guard<std::mutex> g(tableLock());
  if (!menuOf(hMenu)) return FALSE;
  MenuItem item;
  if (!itemFromFlags(uFlags, uIDNewItem, lpNewItem, item)) return FALSE;
  return insertItem(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, item);
}

BOOL InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmi) {
  // Accepts the shorter form of the structure that ends before hbmpItem, which is why that field
  // must not be read here without a further size check.
  if (!lpmi || lpmi->cbSize < offsetof(MENUITEMINFOW, hbmpItem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(tableLock());
  if (!menuOf(hmenu)) return FALSE;
  MenuItem record;
  if (lpmi->fMask & (MIIM_FTYPE | MIIM_TYPE)) record.type = lpmi->fType;
  if (lpmi->fMask & MIIM_STATE) record.state = lpmi->fState;
  if (lpmi->fMask & MIIM_ID) record.id = lpmi->wID;
  if (lpmi->fMask & MIIM_SUBMENU) {
    // A null sub-menu is allowed and means none; any other handle must name a live menu.
    if (lpmi->hSubMenu && !menuOf(lpmi->hSubMenu)) return FALSE;
    record.subMenu = lpmi->hSubMenu;
  }
  if (lpmi->fMask & MIIM_DATA) record.data = lpmi->dwItemData;
  // MIIM_STRING asks for the text outright. The older MIIM_TYPE implies text only if the type is
  // none of separator, bitmap or owner-drawn, because dwTypeData is not a string for those.
  bool hasText = (lpmi->fMask & MIIM_STRING) ||
                 ((lpmi->fMask & MIIM_TYPE) && !(lpmi->fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)));
  if (hasText && lpmi->dwTypeData) record.text = lpmi->dwTypeData;
  return insertItem(hmenu, item, fByPosition != FALSE, record);
}

BOOL GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii) {
  if (!lpmii) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(tableLock());
  if (!menuOf(hmenu)) return FALSE;
  MenuItem* found = findItem(hmenu, item, fByPosition != FALSE);
  if (!found) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  if (lpmii->fMask & (MIIM_FTYPE | MIIM_TYPE)) lpmii->fType = found->type;
  if (lpmii->fMask & MIIM_STATE) lpmii->fState = found->state;
  if (lpmii->fMask & MIIM_ID) lpmii->wID = found->id;
  if (lpmii->fMask & MIIM_SUBMENU) lpmii->hSubMenu = found->subMenu;
  if (lpmii->fMask & MIIM_DATA) lpmii->dwItemData = found->data;
  // On input cch is the buffer size including the terminator; on output it is the number of
  // characters without it. For the text "Open", a cch of 3 yields "Op" and a cch of 2, while a
  // null buffer yields 4, so the caller must provide room for 5.
  if (lpmii->fMask & (MIIM_STRING | MIIM_TYPE)) {
    UINT length = static_cast<UINT>(found->text.size());
    if (lpmii->dwTypeData && lpmii->cch > 0) {
      UINT copy = length < lpmii->cch - 1 ? length : lpmii->cch - 1;
      std::memcpy(lpmii->dwTypeData, found->text.data(), copy * sizeof(WCHAR));
      lpmii->dwTypeData[copy] = 0;
      lpmii->cch = copy;
    } else {
      lpmii->cch = length;
    }
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOW lpmii) {
  if (!lpmii) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(tableLock());
  if (!menuOf(hmenu)) return FALSE;
  MenuItem* found = findItem(hmenu, item, fByPositon != FALSE);
  if (!found) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // The sub-menu handle is checked before any field is written, so a bad handle leaves the item
  // unchanged.
  if (lpmii->fMask & MIIM_SUBMENU) {
    if (lpmii->hSubMenu && !menuOf(lpmii->hSubMenu)) return FALSE;
    found->subMenu = lpmii->hSubMenu;
  }
  if (lpmii->fMask & (MIIM_FTYPE | MIIM_TYPE)) found->type = lpmii->fType;
  if (lpmii->fMask & MIIM_STATE) found->state = lpmii->fState;
  if (lpmii->fMask & MIIM_ID) found->id = lpmii->wID;
  if (lpmii->fMask & MIIM_DATA) found->data = lpmii->dwItemData;
  // This runs after the type was stored, so the new type decides whether dwTypeData is a string. A
  // null pointer keeps the old text.
  if ((lpmii->fMask & (MIIM_STRING | MIIM_TYPE)) && lpmii->dwTypeData && !found->isOwnerDraw()) {
    found->text = lpmii->dwTypeData;
  }
  return TRUE;
}

// Detaches the item but leaves its sub-menu alive, so the caller can still use or attach that
// handle; DeleteMenu destroys it as well.
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
  std::lock_guard<std::mutex> g(tableLock());
  HMENU holder = nullptr;
  int index = 0;
  if (!menuOf(hMenu) || !findItem(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, &holder, &index)) return FALSE;
  // The item may have been found by id in a nested menu, so it is erased from the menu that holds
  // it, not necessarily from hMenu.
  Menu* m = menuOf(holder);
  m->items.erase(m->items.begin() + index);
  return TRUE;
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
  std::lock_guard<std::mutex> g(tableLock());
  HMENU holder = nullptr;
  int index = 0;
  if (!menuOf(hMenu) || !findItem(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0, &holder, &index)) return FALSE;
  Menu* m = menuOf(holder);
  // Read before the erase, which destroys the item that stores the handle.
  HMENU sub = m->items[static_cast<size_t>(index)].subMenu;
  m->items.erase(m->items.begin() + index);
  if (sub) removeMenu(sub);
  return TRUE;
}

// Returns the previous grayed and disabled bits, or -1 if the menu or item does not exist.
// MF_ENABLED is 0, so passing it clears both bits: a grayed item (1) then returns 1 and ends up
// with neither bit set.
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  std::lock_guard<std::mutex> g(tableLock());
  if (!menuOf(hMenu)) return -1;
  MenuItem* found = findItem(hMenu, uIDEnableItem, (uEnable & MF_BYPOSITION) != 0);
  if (!found) return -1;
  UINT previous = found->state & (MF_GRAYED | MF_DISABLED);
  found->state = (found->state & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

// Returns the old check bit, MF_CHECKED or 0, so -1 can only mean that the menu or item was not
// found.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  std::lock_guard<std::mutex> g(tableLock());
  if (!menuOf(hMenu)) return static_cast<DWORD>(-1);
  MenuItem* found = findItem(hMenu, uIDCheckItem, (uCheck & MF_BYPOSITION) != 0);
  if (!found) return static_cast<DWORD>(-1);
  DWORD previous = found->state & MF_CHECKED;
  found->state = (found->state & ~MF_CHECKED) | (uCheck & MF_CHECKED);
  return previous;
}

// An empty menu gives 0 and an invalid handle gives -1.
int GetMenuItemCount(HMENU hMenu) {
  std::lock_guard<std::mutex> g(tableLock());
  Menu* m = menuOf(hMenu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
  std::lock_guard<std::mutex> g(tableLock());
  Menu* m = menuOf(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return static_cast<UINT>(-1);
  const MenuItem& item = m->items[static_cast<size_t>(nPos)];
  // An item that opens a sub-menu reports -1, the same value as a bad position.
  return item.subMenu ? static_cast<UINT>(-1) : item.id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
  std::lock_guard<std::mutex> g(tableLock());
  Menu* m = menuOf(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(nPos)].subMenu;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  std::lock_guard<std::mutex> g(tableLock());
  if (!menuOf(hMenu)) return static_cast<UINT>(-1);
  MenuItem* found = findItem(hMenu, uId, (uFlags & MF_BYPOSITION) != 0);
  if (!found) return static_cast<UINT>(-1);
  UINT flags = found->state | found->type;
  if (found->subMenu) {
    Menu* sub = menuOf(found->subMenu);
    // For a popup item the low byte holds flags and the bits above it the number of items in the
    // sub-menu, so flags above 0xFF are cut off first. A plain popup with 3 items gives 0x310. A
    // sub-menu that no longer exists counts as 0 items.
    flags = (flags & 0xFF) | MF_POPUP | (sub ? static_cast<UINT>(sub->items.size()) << 8 : 0);
  }
  return flags;
}

BOOL GetMenuInfo(HMENU hmenu, LPMENUINFO lpcmi) {
  // The size must match exactly, unlike the looser check in InsertMenuItemW. Only the fields
  // selected by fMask are written.
  if (!lpcmi || lpcmi->cbSize != sizeof(MENUINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(tableLock());
  Menu* m = menuOf(hmenu);
  if (!m) return FALSE;
  if (lpcmi->fMask & MIM_MENUDATA) lpcmi->dwMenuData = m->menuData;
  if (lpcmi->fMask & MIM_HELPID) lpcmi->dwContextHelpID = m->helpId;
  if (lpcmi->fMask & MIM_STYLE) lpcmi->dwStyle = m->style;
  if (lpcmi->fMask & MIM_MAXHEIGHT) lpcmi->cyMax = m->maxHeight;
  if (lpcmi->fMask & MIM_BACKGROUND) lpcmi->hbrBack = m->background;
  return TRUE;
}

BOOL SetMenuInfo(HMENU hmenu, LPCMENUINFO lpcmi) {
  if (!lpcmi || lpcmi->cbSize != sizeof(MENUINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(tableLock());
  Menu* m = menuOf(hmenu);
  if (!m) return FALSE;
  // Fields not named in the mask keep their values, so callers can change one setting without
  // reading the others first.
  if (lpcmi->fMask & MIM_MENUDATA) m->menuData = lpcmi->dwMenuData;
  if (lpcmi->fMask & MIM_HELPID) m->helpId = lpcmi->dwContextHelpID;
  if (lpcmi->fMask & MIM_STYLE) m->style = lpcmi->dwStyle;
  if (lpcmi->fMask & MIM_MAXHEIGHT) m->maxHeight = lpcmi->cyMax;
  if (lpcmi->fMask & MIM_BACKGROUND) m->background = lpcmi->hbrBack;
  return TRUE;
}

BOOL SetMenuContextHelpId(HMENU hmenu, DWORD dwContextHelpId) {
  std::lock_guard<std::mutex> g(tableLock());
  Menu* m = menuOf(hmenu);
  if (!m) return FALSE;
  m->helpId = dwContextHelpId;
  return TRUE;
}

// Returns 0 for an invalid handle, so that case cannot be told apart from a help id of 0.
DWORD GetMenuContextHelpId(HMENU hmenu) {
  std::lock_guard<std::mutex> g(tableLock());
  Menu* m = menuOf(hmenu);
  return m ? m->helpId : 0;
}

}  // extern "C"
