// One shown level of a tracked menu: its popup window, its items as they were when it opened,
// their rectangles, and the selected item. The window asks the owner to measure and draw the
// owner-drawn items and draws the others itself.
#ifndef HARLUNE_PLATFORM_MENU_POPUP_H
#define HARLUNE_PLATFORM_MENU_POPUP_H

#include <windows.h>

#include <vector>

#include "menu_table.h"

namespace platform {
namespace menu {

struct Level {
  HMENU menu = nullptr;
  HWND wnd = nullptr;
  std::vector<MenuItem> items;
  std::vector<RECT> rects;  // client coordinates of the level's window
  int selected = -1;
  SIZE size{};
};

// Width of the frame around the items.
constexpr int kMenuFrame = 1;

// Reads the items and measures them (WM_MEASUREITEM to the owner for owner-drawn ones).
void measureLevel(Level& level, HWND owner);
// Makes the level's (hidden) popup window, owned by owner.
bool createLevelWindow(Level& level, HWND owner);
// The item under a client point, or -1.
int itemAt(const Level& level, POINT client);
// Redraws one item (or the whole level with -1).
void redrawItem(const Level& level, int index);
// Screen rectangle of a menu of this size shown at (x, y) with the alignment flags, kept on
// the monitor and off the exclusion rectangle.
RECT placeTopLevel(SIZE size, int x, int y, UINT flags, const RECT* exclude);
// Screen rectangle of a sub-menu opened from an item of its parent level.
RECT placeSubLevel(SIZE size, const Level& parent, int parentItem);

// The level whose window is being painted: set by the tracker for the window procedure.
void setPaintSource(const std::vector<Level>* levels, HWND owner);

}  // namespace menu
}  // namespace platform

#endif
