// Internal to the platform layer: the pixels of windows, for a display backend to present
// and for tests. A window's client area lives in its top-level window's backing store once
// the window has been painted or had a DC; a layered window keeps what UpdateLayeredWindow
// last gave it.
#ifndef HARLUNE_PLATFORM_WINDOW_SURFACE_H
#define HARLUNE_PLATFORM_WINDOW_SURFACE_H

#include <windows.h>

#include <platform/user_backend.h>

#include <cstdint>
#include <vector>

namespace platform {

// 32-bit pixels, blue, green, red, alpha in memory order, rows top to bottom, no padding.
struct WindowPixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A copy of the window's client area; false when the window has no store (never painted).
bool CopyWindowSurface(HWND hwnd, WindowPixels* out);
// A copy of the layered window's contents and blending; false when it has none.
bool CopyLayeredSurface(HWND hwnd, WindowPixels* out, user::LayeredBlend* blend);

}  // namespace platform

#endif
