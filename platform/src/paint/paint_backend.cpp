// The window area's device contexts, drawn by the drawing area into backing stores. Linking
// the area installs it (see CMakeLists.txt).
#include <windows.h>

#include <platform/user_backend.h>
#include <platform/window_surface.h>

#include <platform/never_destroyed.h>
#include "backing_store.h"
#include "system_colors.h"

namespace platform {
namespace paint {

namespace {

class SurfacePaintBackend final : public user::PaintBackend {
 public:
  HDC beginPaint(HWND hwnd, const RECT& rcPaint) override { return stores_.open(hwnd, &rcPaint); }
  void endPaint(HWND, HDC hdc) override { stores_.close(hdc); }

  HDC getDC(HWND hwnd) override {
    if (!hwnd) return CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    return stores_.open(hwnd, nullptr);
  }

  int releaseDC(HWND hwnd, HDC hdc) override {
    if (stores_.close(hdc)) return 1;
    // The screen DC is the only other kind this backend hands out.
    return !hwnd && DeleteDC(hdc) ? 1 : 0;
  }

  bool eraseBackground(HWND hwnd, HDC hdc, HBRUSH brush) override {
    if (!brush) return false;
    RECT client{};
    if (!GetClientRect(hwnd, &client)) return false;
    COLORREF color = 0;
    if (!systemColorOfBrush(brush, &color)) return FillRect(hdc, &client, brush) != 0;
    HBRUSH solid = CreateSolidBrush(color);
    if (!solid) return false;
    const bool filled = FillRect(hdc, &client, solid) != 0;
    DeleteObject(solid);
    return filled;
  }

  bool updateLayered(HWND hwnd, HDC src, POINT srcOrigin, SIZE size, const RECT* dirty,
                     const user::LayeredBlend& blend) override {
    return stores_.updateLayered(hwnd, src, srcOrigin, size, dirty, blend);
  }

  void windowDestroyed(HWND hwnd) override { stores_.forget(hwnd); }

  BackingStores stores_;
};

// Never destroyed: windows may still paint while the program's statics go away.
SurfacePaintBackend* installed() {
  static SurfacePaintBackend* backend = [] {
    static platform::NeverDestroyed<SurfacePaintBackend> storage;
    SurfacePaintBackend* made = &storage.get();
    user::setPaintBackend(made);
    return made;
  }();
  return backend;
}

}  // namespace
}  // namespace paint

bool CopyWindowSurface(HWND hwnd, WindowPixels* out) {
  return out && paint::installed()->stores_.copyClient(hwnd, out);
}

bool CopyLayeredSurface(HWND hwnd, WindowPixels* out, user::LayeredBlend* blend) {
  return out && paint::installed()->stores_.copyLayered(hwnd, out, blend);
}

void SetSurfaceListener(SurfaceListener* listener) { paint::installed()->stores_.setListener(listener); }

bool ReadWindowSurface(HWND root, const std::function<void(const SurfaceView&)>& read) {
  return paint::installed()->stores_.readStore(root, read);
}

bool ReadLayeredSurface(HWND hwnd, const std::function<void(const SurfaceView&, const user::LayeredBlend&)>& read) {
  return paint::installed()->stores_.readLayered(hwnd, read);
}

}  // namespace platform

// The symbol the link is forced to keep; initialising it installs the backend.
extern "C" {
extern const bool harlune_window_paint_backend;
const bool harlune_window_paint_backend = platform::paint::installed() != nullptr;
}
