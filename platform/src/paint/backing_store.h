// The pixels of windows: one store per top-level window, sized to its client area, which the
// window and its children draw into through surface DCs; and the contents that layered
// windows were last given. Every call may come from any thread.
#ifndef HARLUNE_PLATFORM_PAINT_BACKING_STORE_H
#define HARLUNE_PLATFORM_PAINT_BACKING_STORE_H

#include <windows.h>

#include <platform/user_backend.h>
#include <platform/window_surface.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace platform {
namespace paint {

class BackingStores {
 public:
  // A DC over the window's client area, limited to paint (client coordinates) when given.
  // Null when the window does not exist.
  HDC open(HWND hwnd, const RECT* paint);
  // Deletes a DC that open gave; false for any other.
  bool close(HDC dc);
  // The window is gone: its store goes once its last DC is closed.
  void forget(HWND hwnd);

  bool updateLayered(HWND hwnd, HDC src, POINT srcOrigin, SIZE size, const RECT* dirty,
                     const user::LayeredBlend& blend);

  bool copyClient(HWND hwnd, WindowPixels* out);
  bool copyLayered(HWND hwnd, WindowPixels* out, user::LayeredBlend* blend);

  bool readStore(HWND root, const std::function<void(const SurfaceView&)>& read);
  bool readLayered(HWND hwnd, const std::function<void(const SurfaceView&, const user::LayeredBlend&)>& read);
  void setListener(SurfaceListener* listener) { listener_.store(listener); }

 private:
  struct OpenDc {
    HDC dc;
    HWND hwnd;
    bool limited;
    RECT paint;
  };
  struct Store {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    std::vector<OpenDc> dcs;
    bool dead = false;
  };
  struct Layered {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    user::LayeredBlend blend{};
  };

  // Lock held: the root's store at the root's current client size (pixels kept where the old
  // and new sizes overlap); DCs already open on it follow the new pixels.
  Store& storeFor(HWND root, SIZE client);
  void retarget(Store& store);
  // Lock taken: the new contents of a layered window; changed is the part that shows anew.
  bool replaceLayered(HWND hwnd, HDC src, POINT srcOrigin, SIZE size, const RECT* dirty,
                      const user::LayeredBlend& blend, RECT* changed);

  std::atomic<SurfaceListener*> listener_{nullptr};
  std::mutex lock_;
  std::map<HWND, Store> stores_;
  std::map<HWND, Layered> layered_;
};

}  // namespace paint
}  // namespace platform

#endif
