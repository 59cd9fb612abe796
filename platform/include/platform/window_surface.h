// Internal to the platform layer: the pixels of windows, for a display backend to present
// and for tests. A window's client area lives in its top-level window's backing store once
// the window has been painted or had a DC; a layered window keeps what UpdateLayeredWindow
// last gave it.
#ifndef HARLUNE_PLATFORM_WINDOW_SURFACE_H
#define HARLUNE_PLATFORM_WINDOW_SURFACE_H

#include <windows.h>

#include <platform/user_backend.h>

#include <cstdint>
#include <functional>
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

// Told when pixels changed, for a display to present them; called on the thread that drew,
// without any lock of the stores held.
class SurfaceListener {
 public:
  virtual ~SurfaceListener() = default;
  // A DC over root's store was closed; part (root's client coordinates) is what it could touch.
  virtual void surfaceChanged(HWND root, const RECT& part) = 0;
  // UpdateLayeredWindow gave the window new contents; part (window coordinates) changed.
  virtual void layeredChanged(HWND hwnd, const RECT& part) = 0;
};
// Installs the listener (null: none). The caller keeps it alive while installed.
void SetSurfaceListener(SurfaceListener* listener);

// Pixels lent out in place: rows of `width` pixels, no padding, valid only during the call.
struct SurfaceView {
  const uint32_t* pixels;
  int width;
  int height;
};
// Calls read with the store of the top-level window while nobody can change or free it; false
// (read not called) when the window has no store.
bool ReadWindowSurface(HWND root, const std::function<void(const SurfaceView&)>& read);
// The same for the contents a layered window was last given, with their blending.
bool ReadLayeredSurface(HWND hwnd, const std::function<void(const SurfaceView&, const user::LayeredBlend&)>& read);

}  // namespace platform

#endif
