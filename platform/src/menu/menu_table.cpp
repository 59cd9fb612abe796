/*
 * Maps menu handles to heap records in one process-wide table behind one mutex. Callers take the
 * lock first and then look up, add or remove; snapshot alone locks for itself, and since the mutex
 * is not recursive it must not be called with the lock held. The pointers handed out point into
 * the table, so they last only until the menu is removed or its items change.
 */
#include "menu_table.h"
#include <platform/never_destroyed.h>

#include <unordered_map>

namespace platform {
namespace menu {

namespace {

struct Table {
  std::mutex lock;
  // Each record has its own allocation, so a Menu* survives a rehash of the map.
  std::unordered_map<ULONG_PTR, std::unique_ptr<Menu>> menus;
  // Handles are never reused: a stale handle must not find a newer menu.
  ULONG_PTR next = 0x00C00010;
};

Table& table() {
  static platform::NeverDestroyed<Table> t;
  return t.get();
}

}  // namespace

std::mutex& tableLock() { return table().lock; }

Menu* menuOf(HMENU menu) {
  auto it = table().menus.find(reinterpret_cast<ULONG_PTR>(menu));
  if (it == table().menus.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

HMENU addMenu(bool popup) {
  Table& t = table();
  ULONG_PTR value = t.next;
  t.next += 4;
  auto record = std::make_unique<Menu>();
  record->popup = popup;
  t.menus[value] = std::move(record);
  return reinterpret_cast<HMENU>(value);
}

void removeMenu(HMENU menu) {
  auto it = table().menus.find(reinterpret_cast<ULONG_PTR>(menu));
  if (it == table().menus.end()) return;
  // The record leaves the map before the recursion, which erases other entries; a menu that
  // contains itself is then no longer found, and the walk ends.
  std::unique_ptr<Menu> record = std::move(it->second);
  table().menus.erase(it);
  for (const MenuItem& item : record->items) {
    if (item.subMenu) removeMenu(item.subMenu);
  }
}

MenuItem* findItem(HMENU menu, UINT item, bool byPosition, HMENU* owner, int* index) {
  Menu* m = menuOf(menu);
  if (!m) return nullptr;
  if (byPosition) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = menu;
    if (index) *index = static_cast<int>(item);
    return &m->items[item];
  }
  // Depth-first, as the system does: a sub-menu's item can be reached from its parent.
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    // An item that opens a sub-menu is not matched by its own id, only by position.
    if (!it.subMenu && !it.isSeparator() && it.id == item) {
      if (owner) *owner = menu;
      if (index) *index = static_cast<int>(i);
      return &it;
    }
    if (it.subMenu) {
      if (MenuItem* found = findItem(it.subMenu, item, false, owner, index)) return found;
    }
  }
  return nullptr;
}

std::vector<MenuItem> snapshot(HMENU menu) {
  std::lock_guard<std::mutex> g(tableLock());
  Menu* m = menuOf(menu);
  return m ? m->items : std::vector<MenuItem>{};
}

}  // namespace menu
}  // namespace platform
