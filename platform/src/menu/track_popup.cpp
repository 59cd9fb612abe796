// TrackPopupMenu: shows a menu as popup windows, one per open level, and runs the menu's modal
// loop on the calling thread: the mouse and keyboard pick an item, the owner window is asked
// to measure and draw owner-drawn items and told of selections, and the loop ends with a
// choice, a click elsewhere, Escape, the owner's death, the loss of the foreground or EndMenu.
#include <windows.h>

#include <cwctype>
#include <vector>

#include "menu_popup.h"

using namespace platform::menu;

namespace {

constexpr UINT_PTR kSubMenuTimer = 0x4D53;
constexpr UINT kSubMenuDelayMs = 400;

// State of one running menu, held on the stack of TrackPopupMenuEx. levels[0] is the menu passed
// in and each later level is the sub-menu opened from the selected item of the one before. Level 0
// stays while the loop runs, so size() - 1 is a valid depth there.
struct Tracker {
  HWND owner = nullptr;
  UINT flags = 0;
  std::vector<Level> levels;
  bool done = false;
  UINT chosen = 0;
  int pendingLevel = -1;  // the level whose selected item's sub-menu opens on the timer
};

// The innermost menu on this thread. EndMenu reaches the running loop through it, so it ends only
// a menu of its own thread.
thread_local Tracker* gTracker = nullptr;

// IsWindow is asked afresh for each notification because a handler of an earlier one may have
// destroyed the owner.
bool notifies(const Tracker& t) { return !(t.flags & TPM_NONOTIFY) && IsWindow(t.owner); }

void notifySelect(Tracker& t, const Level& level) {
  if (!notifies(t)) return;
  if (level.selected < 0) return;
  const MenuItem& item = level.items[static_cast<size_t>(level.selected)];
  UINT flags = item.state | (item.type & (MF_OWNERDRAW | MF_SEPARATOR)) | (item.subMenu ? MF_POPUP : 0);
  // An item with a sub-menu is reported by its position, any other by its command id: a sub-menu
  // in third place gives 2, a command with id 100 gives 100.
  WPARAM idOrIndex = item.subMenu ? static_cast<WPARAM>(level.selected) : item.id;
  SendMessageW(t.owner, WM_MENUSELECT, MAKEWPARAM(idOrIndex, flags), reinterpret_cast<LPARAM>(level.menu));
}

// Closes every level deeper than depth.
void closeBelow(Tracker& t, size_t depth) {
  // Goes from the deepest level up, and the owner hears of each closing while the window still
  // exists. With depth 0 and three levels, two are closed and level 0 is kept.
  while (t.levels.size() > depth + 1) {
    Level& last = t.levels.back();
    if (last.wnd) {
      KillTimer(last.wnd, kSubMenuTimer);
      if (notifies(t)) SendMessageW(t.owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(last.menu), 0);
      DestroyWindow(last.wnd);
    }
    t.levels.pop_back();
  }
  if (t.pendingLevel > static_cast<int>(depth)) t.pendingLevel = -1;
}

void select(Tracker& t, size_t depth, int index) {
  Level& level = t.levels[depth];
  // An unchanged selection returns early, so a click on the item whose sub-menu is open neither
  // closes it nor repeats WM_MENUSELECT.
  if (level.selected == index) return;
  closeBelow(t, depth);
  const int previous = level.selected;
  level.selected = index;
  redrawItem(level, previous);
  redrawItem(level, index);
  notifySelect(t, level);
}

// The owner gets WM_INITMENUPOPUP first, because items it adds or changes in reply must be there
// when measureLevel reads them. A given placeAt is used as it is; otherwise the position comes
// from x, y, the flags and the exclusion rectangle.
bool openLevel(Tracker& t, HMENU menu, const RECT* placeAt, int x, int y, const RECT* exclude, int index) {
  if (notifies(t)) SendMessageW(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(index, FALSE));
  Level level;
  level.menu = menu;
  measureLevel(level, t.owner);
  if (!createLevelWindow(level, t.owner)) return false;
  RECT box = placeAt ? *placeAt : placeTopLevel(level.size, x, y, t.flags, exclude);
  // The level is stored before its window is shown, since the window procedure paints from this
  // vector. push_back may move the levels, so a Level reference taken earlier must not be used
  // afterwards.
  t.levels.push_back(level);
  // SWP_NOACTIVATE matters here: runLoop ends the menu when the foreground window changes.
  SetWindowPos(level.wnd, HWND_TOPMOST, box.left, box.top, box.right - box.left, box.bottom - box.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  return true;
}

// Opens the sub-menu of the selected item of a level; with selectFirst its first item is
// selected (the keyboard's way in).
void openSubMenu(Tracker& t, size_t depth, bool selectFirst) {
  Level& level = t.levels[depth];
  if (level.selected < 0) return;
  const MenuItem& item = level.items[static_cast<size_t>(level.selected)];
  if (!item.subMenu || item.isGrayed()) return;
  // The wanted sub-menu is already open, for instance because the timer fired before the click
  // came, so it is left as it is.
  if (t.levels.size() > depth + 1 && t.levels[depth + 1].menu == item.subMenu) return;
  closeBelow(t, depth);
  Level probe;
  probe.menu = item.subMenu;
  measureLevel(probe, t.owner);
  RECT box = placeSubLevel(probe.size, level, level.selected);
  if (!openLevel(t, item.subMenu, &box, 0, 0, nullptr, level.selected)) return;
  if (selectFirst) {
    Level& sub = t.levels.back();
    for (size_t i = 0; i < sub.items.size(); ++i) {
      if (!sub.items[i].isSeparator()) {
        select(t, t.levels.size() - 1, static_cast<int>(i));
        break;
      }
    }
  }
}

// The selected item of a level was chosen.
void choose(Tracker& t, size_t depth, bool byKey) {
  Level& level = t.levels[depth];
  if (level.selected < 0) return;
  const MenuItem& item = level.items[static_cast<size_t>(level.selected)];
  if (item.isSeparator() || item.isGrayed()) return;
  if (item.subMenu) {
    openSubMenu(t, depth, byKey);
    return;
  }
  t.chosen = item.id;
  t.done = true;
}

void moveSelection(Tracker& t, int step) {
  const size_t depth = t.levels.size() - 1;
  Level& level = t.levels[depth];
  const int count = static_cast<int>(level.items.size());
  if (count == 0) return;
  int index = level.selected;
  for (int tried = 0; tried < count; ++tried) {
    // With nothing selected the walk starts at the first item going down or the last going up.
    // Adding count keeps the remainder from going negative: of 4 items, up from 0 gives (0 - 1 +
    // 4) % 4 = 3. There are at most count tries, so a menu of separators alone leaves the
    // selection as it was.
    index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
    if (!level.items[static_cast<size_t>(index)].isSeparator()) {
      select(t, depth, index);
      return;
    }
  }
}

// A character typed while the menu is open: an item's access key, or the owner's answer.
void onChar(Tracker& t, WCHAR ch) {
  const size_t depth = t.levels.size() - 1;
  Level& level = t.levels[depth];
  const wint_t key = std::towlower(ch);
  for (size_t i = 0; i < level.items.size(); ++i) {
    const MenuItem& item = level.items[i];
    if (item.isOwnerDraw()) continue;
    size_t amp = item.text.find(L'&');
    // A doubled ampersand is a literal one and is skipped: in "A&&B&C" the first find stops at 1,
    // the next starts at 3 and stops at 4, so the key is C.
    while (amp != std::wstring::npos && amp + 1 < item.text.size() && item.text[amp + 1] == L'&') {
      amp = item.text.find(L'&', amp + 2);
    }
    if (amp == std::wstring::npos || amp + 1 >= item.text.size()) continue;
    if (std::towlower(item.text[amp + 1]) != key) continue;
    select(t, depth, static_cast<int>(i));
    choose(t, depth, true);
    return;
  }
  if (!IsWindow(t.owner)) return;
  LRESULT answer = SendMessageW(t.owner, WM_MENUCHAR, MAKEWPARAM(ch, MF_POPUP), reinterpret_cast<LPARAM>(level.menu));
  // The owner's answer holds an action in the high word and an item position in the low word; a
  // position past the end is ignored.
  const int position = LOWORD(answer);
  switch (HIWORD(answer)) {
  case MNC_EXECUTE:
    if (position < static_cast<int>(level.items.size())) {
      select(t, depth, position);
      choose(t, depth, true);
    }
    break;
  case MNC_SELECT:
    if (position < static_cast<int>(level.items.size())) select(t, depth, position);
    break;
  case MNC_CLOSE:
    t.done = true;
    break;
  default:
    break;
  }
}

void onKeyDown(Tracker& t, UINT vk) {
  const size_t depth = t.levels.size() - 1;
  switch (vk) {
  case VK_UP: moveSelection(t, -1); break;
  case VK_DOWN: moveSelection(t, 1); break;
  case VK_HOME: t.levels[depth].selected = -1; moveSelection(t, 1); break;
  case VK_END: t.levels[depth].selected = -1; moveSelection(t, -1); break;
  case VK_RIGHT: openSubMenu(t, depth, true); break;
  case VK_LEFT:
    if (depth > 0) closeBelow(t, depth - 1);
    break;
  case VK_ESCAPE:
    if (depth > 0) closeBelow(t, depth - 1);
    else t.done = true;
    break;
  case VK_RETURN: choose(t, depth, true); break;
  case VK_MENU: t.done = true; break;
  default: break;
  }
}

// The deepest level whose window holds a screen point, or -1.
int levelAt(const Tracker& t, POINT screen) {
  // Deepest first, because a sub-menu's window may overlap its parent's.
  for (int i = static_cast<int>(t.levels.size()) - 1; i >= 0; --i) {
    RECT rc{};
    GetWindowRect(t.levels[static_cast<size_t>(i)].wnd, &rc);
    if (PtInRect(&rc, screen)) return i;
  }
  return -1;
}

bool isMouseDown(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_NCLBUTTONDOWN ||
         m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK;
}

bool isMouse(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

// Mouse input while the menu runs; false when the message must stay queued (the loop ends).
bool onMouse(Tracker& t, const MSG& msg) {
  // The casts to short keep the sign, so points on a monitor left of or above the primary one stay
  // negative: 0xFFF6 becomes -10. Non-client messages carry screen coordinates already, so just
  // the client range is converted.
  POINT screen{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
  if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.hwnd) ClientToScreen(msg.hwnd, &screen);
  const int depth = levelAt(t, screen);
  if (depth < 0) {
    if (isMouseDown(msg.message)) {
      // A click elsewhere ends the menu and still reaches its window.
      t.done = true;
      return false;
    }
    return true;
  }
  Level& level = t.levels[static_cast<size_t>(depth)];
  POINT client = screen;
  ScreenToClient(level.wnd, &client);
  const int index = itemAt(level, client);
  if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
    if (index < 0 || index == level.selected) return true;
    if (level.items[static_cast<size_t>(index)].isSeparator()) return true;
    select(t, static_cast<size_t>(depth), index);
    if (level.items[static_cast<size_t>(index)].subMenu) {
      // The sub-menu opens after the delay. Moving to another sub-menu item of this level sets the
      // same timer again and restarts the wait. openSubMenu looks at whatever is selected when the
      // timer fires, so it opens nothing if the pointer has moved on to a plain item.
      t.pendingLevel = depth;
      SetTimer(level.wnd, kSubMenuTimer, kSubMenuDelayMs, nullptr);
    }
    return true;
  }
  const bool right = msg.message == WM_RBUTTONUP || msg.message == WM_RBUTTONDOWN;
  if (right && !(t.flags & TPM_RIGHTBUTTON)) return true;
  if (index < 0) return true;
  select(t, static_cast<size_t>(depth), index);
  const MenuItem& item = level.items[static_cast<size_t>(index)];
  // A press opens a sub-menu at once, while a command waits for the release, so press, drag and
  // release picks the item under the release.
  if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) {
    if (item.subMenu) openSubMenu(t, static_cast<size_t>(depth), false);
  } else if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP) {
    choose(t, static_cast<size_t>(depth), false);
  }
  return true;
}

bool isOurLevel(const Tracker& t, HWND hwnd) {
  for (const Level& l : t.levels) {
    if (l.wnd == hwnd) return true;
  }
  return false;
}

void runLoop(Tracker& t) {
  const HWND foreground = GetForegroundWindow();
  while (!t.done) {
    if (!IsWindow(t.owner)) break;
    if (foreground && GetForegroundWindow() != foreground) break;
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // The 10 ms limit brings the loop back to the owner and foreground checks even when no input
      // arrives.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      continue;
    }
    if (msg.message == WM_QUIT) break;  // stays queued for the caller's loop
    if (isMouse(msg.message)) {
      // The message has only been peeked at so far: a click outside the menu breaks out here and
      // stays queued for its window.
      if (!onMouse(t, msg)) break;
      PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
      continue;
    }
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      TranslateMessage(&msg);
      onKeyDown(t, static_cast<UINT>(msg.wParam));
      continue;
    case WM_CHAR:
    case WM_SYSCHAR:
      onChar(t, static_cast<WCHAR>(msg.wParam));
      continue;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      continue;
    case WM_TIMER:
      if (msg.wParam == kSubMenuTimer && isOurLevel(t, msg.hwnd)) {
        KillTimer(msg.hwnd, kSubMenuTimer);
        // The timer counts only if its window is still the pending level's; closeBelow has already
        // reset a pending level that was closed meanwhile.
        if (t.pendingLevel >= 0 && t.pendingLevel < static_cast<int>(t.levels.size()) &&
            t.levels[static_cast<size_t>(t.pendingLevel)].wnd == msg.hwnd) {
          openSubMenu(t, static_cast<size_t>(t.pendingLevel), false);
        }
        t.pendingLevel = -1;
        continue;
      }
      break;
    case WM_CANCELMODE:
      t.done = true;
      break;
    default:
      break;
    }
    // Messages the menu does not use, such as paint messages, go on to their windows, so the
    // thread's other windows keep working.
    DispatchMessageW(&msg);
  }
}

}  // namespace

extern "C" {

BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm) {
  if (!IsMenu(hMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (gTracker && !(uFlags & TPM_RECURSE)) {
    // One menu at a time on a thread.
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  Tracker tracker;
  tracker.owner = hwnd;
  tracker.flags = uFlags;
  // With TPM_RECURSE a menu may start inside another's loop. The outer tracker and its paint
  // source are put back before returning, because this tracker dies with the stack frame.
  Tracker* outer = gTracker;
  gTracker = &tracker;
  setPaintSource(&tracker.levels, hwnd);
  if (notifies(tracker)) {
    SendMessageW(hwnd, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageW(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(hMenu), 0);
  }
  const RECT* exclude = (lptpm && lptpm->cbSize >= sizeof(TPMPARAMS)) ? &lptpm->rcExclude : nullptr;
  const bool opened = openLevel(tracker, hMenu, nullptr, x, y, exclude, 0);
  if (opened) runLoop(tracker);
  // closeBelow keeps level 0, so the root is closed separately below.
  if (!tracker.levels.empty()) closeBelow(tracker, 0);
  if (!tracker.levels.empty()) {
    if (notifies(tracker)) SendMessageW(hwnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
    DestroyWindow(tracker.levels[0].wnd);
    tracker.levels.clear();
  }
  // Sent even when no window could be made, so that WM_ENTERMENULOOP is matched by WM_EXITMENULOOP
  // while the owner lives. The flags 0xFFFF with a null menu are the Windows sign that the menu
  // has closed.
  if (notifies(tracker)) {
    SendMessageW(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageW(hwnd, WM_EXITMENULOOP, TRUE, 0);
  }
  gTracker = outer;
  setPaintSource(outer ? &outer->levels : nullptr, outer ? outer->owner : nullptr);
  if (!opened) return FALSE;
  // With TPM_RETURNCMD the caller gets the id, or 0 for no choice, and no WM_COMMAND. Otherwise
  // the command is posted rather than sent, so it is handled after the menu is gone.
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(tracker.chosen);
  if (tracker.chosen && IsWindow(hwnd)) PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(tracker.chosen, 0), 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect) {
  (void)nReserved;
  (void)prcRect;  // ignored by the system as well
  return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}

BOOL EndMenu(void) {
  if (!gTracker) return FALSE;
  gTracker->done = true;
  // The empty message wakes the wait in runLoop, so that it sees done without delay.
  PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
  return TRUE;
}

}  // extern "C"
