// The menus of the process: records behind never-reused HMENU values. One lock guards the
// table; callers copy what they need out of it and never call a window procedure while they
// hold it.
#ifndef HARLUNE_PLATFORM_MENU_TABLE_H
#define HARLUNE_PLATFORM_MENU_TABLE_H

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace menu {

struct MenuItem {
  UINT type = MFT_STRING;  // MFT_ bits
  UINT state = 0;          // MFS_ bits
  UINT id = 0;
  HMENU subMenu = nullptr;
  ULONG_PTR data = 0;
  std::wstring text;

  bool isSeparator() const { return (type & MFT_SEPARATOR) != 0; }
  bool isOwnerDraw() const { return (type & MFT_OWNERDRAW) != 0; }
  bool isGrayed() const { return (state & (MF_GRAYED | MF_DISABLED)) != 0; }
};

struct Menu {
  bool popup = true;
  std::vector<MenuItem> items;
  DWORD helpId = 0;
  ULONG_PTR menuData = 0;
  DWORD style = 0;
  UINT maxHeight = 0;
  HBRUSH background = nullptr;
};

std::mutex& tableLock();
// Lock held: the menu of a handle, or null (the last error is set then).
Menu* menuOf(HMENU menu);
// Lock held: a new menu's handle.
HMENU addMenu(bool popup);
// Lock held: removes the menu and, recursively, its sub-menus.
void removeMenu(HMENU menu);
// Lock held: the item at a position (byPosition) or with a command id (searched through the
// sub-menus too); the menu that holds it is returned through owner.
MenuItem* findItem(HMENU menu, UINT item, bool byPosition, HMENU* owner = nullptr, int* index = nullptr);

// A snapshot of one menu level, taken under the lock, for drawing and the modal loop.
std::vector<MenuItem> snapshot(HMENU menu);

}  // namespace menu
}  // namespace platform

#endif
