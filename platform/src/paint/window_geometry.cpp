/*
 * Finds the top-level window above a window, where the window's client corner lies in it, and what
 * is left of the client area after clipping to each ancestor up to that window; out is written
 * only on success.
 */
#include "window_geometry.h"

#include <algorithm>

namespace platform {
namespace paint {

namespace {

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return RECT{};
  return r;
}

}  // namespace

bool windowGeometry(HWND hwnd, WindowGeometry* out) {
  if (!IsWindow(hwnd)) return false;
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (!root) root = hwnd;
  RECT rootClient{};
  RECT client{};
  if (!GetClientRect(root, &rootClient) || !GetClientRect(hwnd, &client)) return false;
  out->root = root;
  out->rootClient = SIZE{rootClient.right, rootClient.bottom};
  POINT origin{0, 0};
  MapWindowPoints(hwnd, root, &origin, 1);
  out->origin = origin;
  // A child shows only where every ancestor's client area lets it.
  RECT visible = client;
  for (HWND a = hwnd; a && a != root;) {
    a = GetAncestor(a, GA_PARENT);
    if (!a) break;
    RECT area{};
    GetClientRect(a, &area);
    // Two points turn the area's corners into hwnd's coordinates: a parent 100 wide with the child
    // at x 30 gives left -30 and right 70.
    MapWindowPoints(a, hwnd, reinterpret_cast<POINT*>(&area), 2);
    visible = intersect(visible, area);
  }
  out->visible = visible;
  return true;
}

}  // namespace paint
}  // namespace platform
