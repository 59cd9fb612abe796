// Where a window's client area lies in its top-level window's backing store.
#ifndef HARLUNE_PLATFORM_PAINT_WINDOW_GEOMETRY_H
#define HARLUNE_PLATFORM_PAINT_WINDOW_GEOMETRY_H

#include <windows.h>

namespace platform {
namespace paint {

struct WindowGeometry {
  HWND root = nullptr;   // the top-level window whose store holds the pixels
  SIZE rootClient{};     // its client size: the store's size
  POINT origin{};        // the window's client corner in the store
  RECT visible{};        // what the window may draw on, in its client coordinates
};

// False when the window does not exist.
bool windowGeometry(HWND hwnd, WindowGeometry* out);

}  // namespace paint
}  // namespace platform

#endif
