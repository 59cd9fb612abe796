/*
 * Keeps window pixels in memory and hands out device contexts that draw straight into them.
 * Opening a DC brings the root window's store to its current client size, and DCs already open are
 * pointed at the new pixels if that size changed. Closing a DC tells the listener which part of
 * the root may have changed. Layered contents live in a separate map and are filled by copying
 * from a source DC. One mutex guards both maps; the listener is called after it is released, but
 * the read callbacks run while it is held.
 */
#include "backing_store.h"

#include <platform/gdi_surface.h>

#include <algorithm>

#include "window_geometry.h"

namespace platform {
namespace paint {

namespace {

// Rectangles that do not overlap give all zeros, so callers can subtract the edges and get a size
// of 0, not a negative one.
RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return RECT{};
  return r;
}

// A store needs at least one pixel to point a DC at; an empty client area leaves nothing visible.
int atLeastOne(LONG n) { return n > 0 ? static_cast<int>(n) : 1; }

// The surface only borrows the vector's memory, at four bytes a pixel. Once a store's pixels are
// replaced, DCs made from the old surface must be retargeted.
GdiSurface surfaceOf(std::vector<uint32_t>& pixels, int width, int height) {
  return GdiSurface{pixels.data(), width, height, width * 4};
}

// The window's place in its store and what it may touch there.
bool placement(HWND hwnd, bool limited, const RECT& paint, POINT* origin, RECT* visible) {
  WindowGeometry g;
  if (!windowGeometry(hwnd, &g)) return false;
  *origin = g.origin;
  *visible = limited ? intersect(g.visible, paint) : g.visible;
  return true;
}

// Visible is in the window's client coordinates, and origin places it in the surface. The region
// is deleted here on both paths. Made is written only when create is set, so retarget may pass
// null for it.
BOOL pointDc(HDC dc, GdiSurface surface, POINT origin, const RECT& visible, bool create, HDC* made) {
  HRGN region = CreateRectRgn(visible.left, visible.top, visible.right, visible.bottom);
  if (!region) return FALSE;
  BOOL ok = TRUE;
  if (create) {
    *made = CreateSurfaceDc(surface, origin, region);
    ok = *made != nullptr;
  } else {
    ok = RetargetSurfaceDc(dc, surface, origin, region);
  }
  DeleteObject(region);
  return ok;
}

// The caller must keep the rectangle inside the source, as nothing is clipped here. With a source
// 100 wide and at = (10, 5), the first row starts at index 510.
void copyRows(const std::vector<uint32_t>& from, int fromWidth, POINT at, int width, int height,
              WindowPixels* out) {
  out->width = width;
  out->height = height;
  out->pixels.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    std::copy_n(from.begin() + static_cast<size_t>(at.y + y) * fromWidth + at.x, width,
                out->pixels.begin() + static_cast<size_t>(y) * width);
  }
}

}  // namespace

BackingStores::Store& BackingStores::storeFor(HWND root, SIZE client) {
  // A root seen for the first time gets an empty 0 by 0 store, which never matches the size below
  // and so is always allocated.
  Store& store = stores_[root];
  store.dead = false;
  const int width = atLeastOne(client.cx);
  const int height = atLeastOne(client.cy);
  if (store.width == width && store.height == height) return store;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
  // Going from 100 by 50 to 80 by 60 keeps 80 by 50 pixels; the ten new rows stay zero.
  for (int y = 0; y < std::min(height, store.height); ++y) {
    std::copy_n(store.pixels.begin() + static_cast<size_t>(y) * store.width, std::min(width, store.width),
                pixels.begin() + static_cast<size_t>(y) * width);
  }
  // After the swap the old buffer lives on in the local vector until return, so the open DCs must
  // be retargeted before then.
  store.pixels.swap(pixels);
  store.width = width;
  store.height = height;
  retarget(store);
  return store;
}

void BackingStores::retarget(Store& store) {
  for (const OpenDc& open : store.dcs) {
    POINT origin{};
    RECT visible{};
    // A window that went away keeps drawing nowhere.
    if (!placement(open.hwnd, open.limited, open.paint, &origin, &visible)) visible = RECT{};
    // A DC whose window is gone gets an empty clip but stays in the list, so that close can still
    // find and delete it.
    pointDc(open.dc, surfaceOf(store.pixels, store.width, store.height), origin, visible, false, nullptr);
  }
}

HDC BackingStores::open(HWND hwnd, const RECT* paint) {
  WindowGeometry g;
  if (!windowGeometry(hwnd, &g)) return nullptr;
  const RECT visible = paint ? intersect(g.visible, *paint) : g.visible;
  // The geometry is read before the lock is taken; storeFor and the list of DCs need the lock.
  std::lock_guard<std::mutex> hold(lock_);
  Store& store = storeFor(g.root, g.rootClient);
  HDC dc = nullptr;
  if (!pointDc(nullptr, surfaceOf(store.pixels, store.width, store.height), g.origin, visible, true, &dc)) {
    return nullptr;
  }
  // The paint rectangle is kept so that retarget can work out the same limit again after a resize.
  store.dcs.push_back(OpenDc{dc, hwnd, paint != nullptr, paint ? *paint : RECT{}});
  return dc;
}

bool BackingStores::close(HDC dc) {
  HWND root = nullptr;
  HWND hwnd = nullptr;
  RECT part{};
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = stores_.begin();
    for (; it != stores_.end(); ++it) {
      auto& dcs = it->second.dcs;
      auto found = std::find_if(dcs.begin(), dcs.end(), [dc](const OpenDc& o) { return o.dc == dc; });
      if (found == dcs.end()) continue;
      POINT origin{};
      // The part must be worked out before the entry is erased, and is then moved from client to
      // store coordinates: (0, 0, 5, 5) at origin (10, 20) becomes (10, 20, 15, 25). A dead store
      // or a vanished window leaves hwnd null, so nothing is reported.
      if (!it->second.dead && placement(found->hwnd, found->limited, found->paint, &origin, &part)) {
        root = it->first;
        hwnd = found->hwnd;
        part = RECT{part.left + origin.x, part.top + origin.y, part.right + origin.x, part.bottom + origin.y};
      }
      DeleteDC(dc);
      dcs.erase(found);
      if (it->second.dead && dcs.empty()) stores_.erase(it);
      break;
    }
    if (it == stores_.end()) return false;
  }
  // The mutex is not recursive, so the listener is called outside it and may read the stores
  // itself.
  SurfaceListener* listener = listener_.load();
  if (listener && hwnd && part.left < part.right && part.top < part.bottom) listener->surfaceChanged(root, part);
  return true;
}

void BackingStores::forget(HWND hwnd) {
  std::lock_guard<std::mutex> hold(lock_);
  // Layered contents have no DCs left open on them and can go at once.
  layered_.erase(hwnd);
  auto it = stores_.find(hwnd);
  if (it == stores_.end()) return;
  // Open DCs still point at the pixels: they go with the last of them.
  if (it->second.dcs.empty()) stores_.erase(it);
  else it->second.dead = true;
}

bool BackingStores::updateLayered(HWND hwnd, HDC src, POINT srcOrigin, SIZE size, const RECT* dirty,
                                  const user::LayeredBlend& blend) {
  RECT part{};
  // The lock is taken and released inside replaceLayered, so the listener below runs without it.
  if (!replaceLayered(hwnd, src, srcOrigin, size, dirty, blend, &part)) return false;
  SurfaceListener* listener = listener_.load();
  if (listener) listener->layeredChanged(hwnd, part);
  return true;
}

bool BackingStores::replaceLayered(HWND hwnd, HDC src, POINT srcOrigin, SIZE size, const RECT* dirty,
                                   const user::LayeredBlend& blend, RECT* changed) {
  if (size.cx <= 0 || size.cy <= 0) return false;
  std::lock_guard<std::mutex> hold(lock_);
  Layered& layer = layered_[hwnd];
  const bool resized = layer.width != size.cx || layer.height != size.cy;
  // Contents of another size go to new pixels, kept only once copied; the same size is copied
  // in place, so that a small dirty part costs only its own pixels.
  std::vector<uint32_t> fresh;
  if (resized) fresh.assign(static_cast<size_t>(size.cx) * size.cy, 0);
  std::vector<uint32_t>& pixels = resized ? fresh : layer.pixels;
  // New contents of another size come whole; otherwise only the dirty part changes.
  const RECT all{0, 0, size.cx, size.cy};
  const RECT part = dirty && !resized ? intersect(*dirty, all) : all;
  // An empty dirty part copies nothing, but the call still goes on to store the blend.
  if (part.right > part.left) {
    HDC dc = CreateSurfaceDc(GdiSurface{pixels.data(), static_cast<int>(size.cx), static_cast<int>(size.cy),
                                        static_cast<int>(size.cx) * 4},
                             POINT{0, 0}, nullptr);
    if (!dc) return false;
    // Destination and source move together: with srcOrigin (5, 5), a dirty part at (30, 40) is
    // read from (35, 45).
    const BOOL copied = BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, src,
                               srcOrigin.x + part.left, srcOrigin.y + part.top, SRCCOPY);
    DeleteDC(dc);
    if (!copied) {
      if (resized && layer.pixels.empty()) layered_.erase(hwnd);
      return false;
    }
  }
  if (resized) layer.pixels.swap(fresh);
  layer.width = size.cx;
  layer.height = size.cy;
  // Other blending shows on every pixel, not only on the dirty ones.
  const bool blendChanged = layer.blend.blend.SourceConstantAlpha != blend.blend.SourceConstantAlpha ||
                            layer.blend.flags != blend.flags || layer.blend.key != blend.key;
  // Stored only after the comparison above, which needs the old blend.
  layer.blend = blend;
  *changed = blendChanged ? all : part;
  return true;
}

bool BackingStores::copyClient(HWND hwnd, WindowPixels* out) {
  WindowGeometry g;
  if (!windowGeometry(hwnd, &g)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = stores_.find(g.root);
  if (it == stores_.end() || it->second.dead) return false;
  const Store& store = it->second;
  // The part of the window's client area that lies in the store.
  RECT client{0, 0, 0, 0};
  GetClientRect(hwnd, &client);
  // A window at origin (-10, 0) with a 100 by 50 client area in an 80 by 50 store gives (0, 0, 80,
  // 50). With no overlap the output is 0 by 0 and the call still succeeds.
  const RECT inStore = intersect(RECT{g.origin.x, g.origin.y, g.origin.x + client.right, g.origin.y + client.bottom},
                                 RECT{0, 0, store.width, store.height});
  copyRows(store.pixels, store.width, POINT{inStore.left, inStore.top}, inStore.right - inStore.left,
           inStore.bottom - inStore.top, out);
  return true;
}

bool BackingStores::readStore(HWND root, const std::function<void(const SurfaceView&)>& read) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = stores_.find(root);
  if (it == stores_.end() || it->second.dead) return false;
  // The view points into the store and holds only during the callback, which must not call back
  // into this object because the lock is held.
  read(SurfaceView{it->second.pixels.data(), it->second.width, it->second.height});
  return true;
}

bool BackingStores::readLayered(HWND hwnd,
                                const std::function<void(const SurfaceView&, const user::LayeredBlend&)>& read) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = layered_.find(hwnd);
  if (it == layered_.end()) return false;
  // The same holds here, for the blend reference as well as the pixels.
  read(SurfaceView{it->second.pixels.data(), it->second.width, it->second.height}, it->second.blend);
  return true;
}

bool BackingStores::copyLayered(HWND hwnd, WindowPixels* out, user::LayeredBlend* blend) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = layered_.find(hwnd);
  if (it == layered_.end()) return false;
  // The whole contents are copied out, so the caller can use them after the lock is gone.
  copyRows(it->second.pixels, it->second.width, POINT{0, 0}, it->second.width, it->second.height, out);
  if (blend) *blend = it->second.blend;
  return true;
}

}  // namespace paint
}  // namespace platform
