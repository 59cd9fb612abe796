/*
 * Lays out, places and paints the popup windows of open menus, one window for each Level. A level
 * is measured first, which copies its menu's items and fills in the rectangles and size that
 * window creation, placement, hit testing and painting then rely on. The placement functions only
 * compute a screen rectangle; moving and showing the window is left to the caller. Painting starts
 * in the window procedure, which finds its level by window handle in the list given to
 * setPaintSource. That list and the owner window are shared state without a lock.
 */
#include "menu_popup.h"

#include <algorithm>
#include <string>

namespace platform {
namespace menu {

namespace {

const wchar_t kPopupClass[] = L"HarluneMenuPopup";
constexpr int kCheckArea = 20;
constexpr int kArrowArea = 18;
constexpr int kTextPadding = 6;
constexpr int kSeparatorHeight = 8;
constexpr int kMinItemHeight = 20;

// Borrowed, not copied: a selection changed in the caller's list shows at the next paint, and the
// list must stay alive until another source or null is set.
const std::vector<Level>* gLevels = nullptr;
HWND gOwner = nullptr;

// The text without its access-key ampersands ("&&" stays one "&"), and the part after a tab.
std::wstring visibleText(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the marker and keeps the character after it: "&Open" becomes "Open" and "A&&B" becomes
    // "A&B". A lone ampersand at the end is dropped by the next branch.
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    else if (text[i] == L'&') continue;
    out.push_back(text[i] == L'\t' ? L' ' : text[i]);
  }
  return out;
}

HFONT menuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Measures the stripped text because GetTextExtentPoint32W would count the ampersands, whereas
// DrawTextW treats them as prefixes when drawing. Returns a zero size if no device context can be
// had.
SIZE measureText(const std::wstring& text) {
  SIZE size{0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return size;
  HGDIOBJ old = SelectObject(dc, menuFont());
  std::wstring shown = visibleText(text);
  // Empty text is measured as one space to obtain the line height; its width is reset to 0
  // afterwards.
  if (!GetTextExtentPoint32W(dc, shown.empty() ? L" " : shown.c_str(), shown.empty() ? 1 : static_cast<int>(shown.size()),
                             &size)) {
    size = SIZE{0, 0};
  }
  if (shown.empty()) size.cx = 0;
  SelectObject(dc, old);
  DeleteDC(dc);
  return size;
}

void fill(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// Draws in the strip of kArrowArea pixels at the right edge, which item text leaves free.
void drawArrow(HDC dc, const RECT& rect, COLORREF colour) {
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, menuFont());
  RECT arrow{rect.right - kArrowArea, rect.top, rect.right, rect.bottom};
  DrawTextW(dc, L"\u203A", 1, &arrow, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
}

void drawPlainItem(HDC dc, const MenuItem& item, const RECT& rect, bool selected) {
  if (item.isSeparator()) {
    // A line one pixel high at mid-height: for an item from 40 to 48 it covers 44 to 45. Returning
    // here also means a separator is never highlighted.
    RECT line{rect.left + 2, (rect.top + rect.bottom) / 2, rect.right - 2, (rect.top + rect.bottom) / 2 + 1};
    fill(dc, line, GetSysColor(COLOR_GRAYTEXT));
    return;
  }
  if (selected) fill(dc, rect, GetSysColor(COLOR_HIGHLIGHT));
  // Gray wins over the selected text colour, so a disabled-looking item stays gray even on the
  // highlight.
  COLORREF colour = item.isGrayed() ? GetSysColor(COLOR_GRAYTEXT)
                                    : GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, menuFont());
  if (item.state & MF_CHECKED) {
    RECT mark{rect.left, rect.top, rect.left + kCheckArea, rect.bottom};
    DrawTextW(dc, (item.type & MFT_RADIOCHECK) ? L"\u2022" : L"\u2713", 1, &mark, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  std::wstring label = item.text;
  std::wstring accel;
  // The part after the tab is the shortcut, drawn right-aligned in the same rectangle as the
  // label. They do not collide because measureText counted both, with a space for the tab.
  size_t tab = label.find(L'\t');
  if (tab != std::wstring::npos) {
    accel = label.substr(tab + 1);
    label.resize(tab);
  }
  RECT text{rect.left + kCheckArea, rect.top, rect.right - kArrowArea, rect.bottom};
  DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (!accel.empty()) {
    DrawTextW(dc, accel.c_str(), static_cast<int>(accel.size()), &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(dc, old);
  if (item.subMenu) drawArrow(dc, rect, colour);
}

void paintLevel(HWND hwnd, HDC dc) {
  if (!gLevels) return;
  const Level* level = nullptr;
  for (const Level& l : *gLevels) {
    // A window that is not in the list paints nothing.
    if (l.wnd == hwnd) level = &l;
  }
  if (!level) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  fill(dc, client, GetSysColor(COLOR_MENU));
  HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_GRAYTEXT));
  FrameRect(dc, &client, frame);
  DeleteObject(frame);
  for (size_t i = 0; i < level->items.size(); ++i) {
    // Items and rectangles come from the same measurement, so their indexes match even if the menu
    // has been changed since.
    const MenuItem& item = level->items[i];
    const RECT& rect = level->rects[i];
    const bool selected = static_cast<int>(i) == level->selected;
    if (!item.isOwnerDraw()) {
      drawPlainItem(dc, item, rect, selected);
      continue;
    }
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    // By Win32 convention a popup item is identified by its sub-menu handle, here cut to 32 bits,
    // and hwndItem carries the menu handle. measureLevel uses the same id.
    dis.itemID = item.subMenu ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(item.subMenu)) : item.id;
    dis.itemAction = ODA_DRAWENTIRE;
    if (selected) dis.itemState |= ODS_SELECTED;
    if (item.state & MF_GRAYED) dis.itemState |= ODS_GRAYED;
    if (item.state & MF_DISABLED) dis.itemState |= ODS_DISABLED;
    if (item.state & MF_CHECKED) dis.itemState |= ODS_CHECKED;
    dis.hwndItem = reinterpret_cast<HWND>(level->menu);
    dis.hDC = dc;
    dis.rcItem = rect;
    dis.itemData = item.data;
    if (gOwner) SendMessageW(gOwner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    // As the system does, the sub-menu arrow is drawn over an owner-drawn popup item.
    if (item.subMenu) drawArrow(dc, rect, GetSysColor(COLOR_GRAYTEXT));
  }
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_MOUSEACTIVATE:
    // Keeps a click on the popup from taking activation away from the current window.
    return MA_NOACTIVATE;
  case WM_ERASEBKGND:
    // Reports the background as erased, since paintLevel fills the whole client area; erasing
    // first would only add flicker.
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) paintLevel(hwnd, dc);
    EndPaint(hwnd, &ps);
    return 0;
  }
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// The static initialiser registers the class once. A failure is remembered too, so later calls
// return false without trying again.
bool registerPopupClass() {
  static ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PopupProc;
    wc.lpszClassName = kPopupClass;
    wc.style = CS_SAVEBITS;
    return RegisterClassExW(&wc);
  }();
  return atom != 0;
}

// Takes the nearest monitor, so a point outside all screens still gives a usable area. The primary
// screen's size is the fallback.
RECT monitorOf(POINT pt) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &info)) return info.rcMonitor;
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Keeps a rectangle on the monitor, moving it left or up first.
void keepOn(RECT& box, const RECT& monitor) {
  const int w = box.right - box.left;
  const int h = box.bottom - box.top;
  if (box.right > monitor.right) OffsetRect(&box, monitor.right - box.right, 0);
  // The left and top edges are corrected last, so they win if the box is too large. On a monitor
  // from 0 to 1000, a box from 100 to 1300 moves to -200 and then to 0, and its right side runs
  // off.
  if (box.left < monitor.left) OffsetRect(&box, monitor.left - box.left, 0);
  if (box.bottom > monitor.bottom) OffsetRect(&box, 0, monitor.bottom - box.bottom);
  if (box.top < monitor.top) OffsetRect(&box, 0, monitor.top - box.top);
  box.right = box.left + w;
  box.bottom = box.top + h;
}

}  // namespace

void setPaintSource(const std::vector<Level>* levels, HWND owner) {
  gLevels = levels;
  gOwner = owner;
}

// Must run before the window is created or placed. The items are a copy, so the owner can handle
// WM_MEASUREITEM while this loop runs without disturbing it.
void measureLevel(Level& level, HWND owner) {
  level.items = snapshot(level.menu);
  level.rects.assign(level.items.size(), RECT{});
  int width = 0;
  int top = kMenuFrame;
  std::vector<int> heights(level.items.size());
  for (size_t i = 0; i < level.items.size(); ++i) {
    const MenuItem& item = level.items[i];
    int w = 0;
    int h = 0;
    if (item.isOwnerDraw()) {
      MEASUREITEMSTRUCT mis{};
      mis.CtlType = ODT_MENU;
      mis.itemID = item.subMenu ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(item.subMenu)) : item.id;
      mis.itemData = item.data;
      if (owner) SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      w = static_cast<int>(mis.itemWidth);
      h = static_cast<int>(mis.itemHeight);
    } else if (item.isSeparator()) {
      h = kSeparatorHeight;
    } else {
      SIZE text = measureText(item.text);
      // Text 100 pixels wide gives 20 + 100 + 6 + 18 = 144.
      w = kCheckArea + text.cx + kTextPadding + kArrowArea;
      h = std::max<int>(kMinItemHeight, text.cy + kTextPadding);
    }
    width = std::max(width, w);
    heights[i] = std::max(h, 0);
  }
  // A second pass is needed because every row gets the width of the widest item. Heights of 20, 8
  // and 22 put the rows at 0, 20 and 28 below the top frame.
  for (size_t i = 0; i < level.items.size(); ++i) {
    level.rects[i] = RECT{kMenuFrame, top, kMenuFrame + width, top + heights[i]};
    top += heights[i];
  }
  level.size = SIZE{width + 2 * kMenuFrame, top + kMenuFrame};
}

// Creates the window hidden at 0,0 with the measured size. WS_POPUP has no border of its own, so
// the item rectangles, frame included, are client coordinates.
bool createLevelWindow(Level& level, HWND owner) {
  if (!registerPopupClass()) return false;
  level.wnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kPopupClass, L"", WS_POPUP, 0, 0,
                              level.size.cx, level.size.cy, owner, nullptr, nullptr, nullptr);
  return level.wnd != nullptr;
}

// Returns -1 on the frame. Separators and grayed items are returned like others, so the caller
// must filter them.
int itemAt(const Level& level, POINT client) {
  for (size_t i = 0; i < level.rects.size(); ++i) {
    if (PtInRect(&level.rects[i], client)) return static_cast<int>(i);
  }
  return -1;
}

void redrawItem(const Level& level, int index) {
  if (!level.wnd) return;
  // An index out of range, such as -1, repaints the whole window instead.
  if (index >= 0 && static_cast<size_t>(index) < level.rects.size()) InvalidateRect(level.wnd, &level.rects[index], TRUE);
  else InvalidateRect(level.wnd, nullptr, TRUE);
}

RECT placeTopLevel(SIZE size, int x, int y, UINT flags, const RECT* exclude) {
  if (flags & TPM_CENTERALIGN) x -= size.cx / 2;
  else if (flags & TPM_RIGHTALIGN) x -= size.cx;
  if (flags & TPM_VCENTERALIGN) y -= size.cy / 2;
  else if (flags & TPM_BOTTOMALIGN) y -= size.cy;
  const RECT monitor = monitorOf(POINT{x, y});
  RECT box{x, y, x + size.cx, y + size.cy};
  // Flip to the other side of the point before sliding along the edge.
  if (box.right > monitor.right && x - size.cx >= monitor.left) OffsetRect(&box, -size.cx, 0);
  if (box.bottom > monitor.bottom && y - size.cy >= monitor.top) OffsetRect(&box, 0, -size.cy);
  keepOn(box, monitor);
  RECT overlap{};
  // Moves the box clear of the excluded rectangle, below or above it with TPM_VERTICAL, otherwise
  // right or left. The final keepOn has the last word, so some overlap can remain when neither
  // side has room.
  if (exclude && IntersectRect(&overlap, &box, exclude)) {
    if (flags & TPM_VERTICAL) {
      if (exclude->bottom + size.cy <= monitor.bottom) OffsetRect(&box, 0, exclude->bottom - box.top);
      else OffsetRect(&box, 0, exclude->top - size.cy - box.top);
    } else if (exclude->right + size.cx <= monitor.right) {
      OffsetRect(&box, exclude->right - box.left, 0);
    } else {
      OffsetRect(&box, exclude->left - size.cx - box.left, 0);
    }
    keepOn(box, monitor);
  }
  return box;
}

RECT placeSubLevel(SIZE size, const Level& parent, int parentItem) {
  RECT parentRect{};
  GetWindowRect(parent.wnd, &parentRect);
  // Raised by the frame height so that the sub-menu's first row, which starts below its own frame,
  // lines up with the parent item. parentItem must be a valid index.
  POINT itemTop{0, parent.rects[static_cast<size_t>(parentItem)].top - kMenuFrame};
  ClientToScreen(parent.wnd, &itemTop);
  const RECT monitor = monitorOf(POINT{parentRect.right, itemTop.y});
  RECT box{parentRect.right, itemTop.y, parentRect.right + size.cx, itemTop.y + size.cy};
  // Switches to the parent's left side: for a parent at 800..950 and width 120 on a monitor ending
  // at 1000, 950..1070 becomes 680..800.
  if (box.right > monitor.right) OffsetRect(&box, parentRect.left - size.cx - box.left, 0);
  keepOn(box, monitor);
  return box;
}

}  // namespace menu
}  // namespace platform
