// The system's stock icons (IDI_WARNING, IDI_ERROR, ...): our own drawings, made at build time
// at the sizes the system hands out. An icon asked for at another size is scaled from the
// nearest larger drawing. Like the system's, they are shared: every LoadIcon of the same icon
// and size gives the same handle, and DestroyIcon leaves it alone.
#include <windows.h>

#include <platform/gdi_surface.h>
#include <platform/image_codec.h>

#include <map>
#include <mutex>
#include <utility>

#include "icon_bitmaps.h"
#include "stock_icon_table.h"

namespace {

using platform_stock_icons::kStockIconImageCount;
using platform_stock_icons::kStockIconImages;
using platform_stock_icons::StockIconImage;

constexpr int kIdiApplication = 32512;
constexpr int kIdiWinLogo = 32517;

// The drawing of the icon closest to the size: the smallest one at least as large, else the
// largest.
const StockIconImage* drawingFor(int id, int size) {
  const StockIconImage* best = nullptr;
  for (int i = 0; i < kStockIconImageCount; ++i) {
    const StockIconImage& image = kStockIconImages[i];
    if (image.id != id) continue;
    if (!best || (best->size < size && image.size > best->size) || (image.size >= size && image.size < best->size)) {
      best = &image;
    }
  }
  return best;
}

HICON makeStockIcon(const StockIconImage& drawing, int cx, int cy) {
  platform::codec::Image image;
  if (!platform::codec::Decode(drawing.png, drawing.length, image, nullptr) || image.frames.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  platform_icons::Decoded decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.pixels = std::move(image.frames[0].pixels);
  platform_icons::resample(&decoded, cx, cy);
  return platform_icons::makeIcon(decoded, TRUE);
}

}  // namespace

namespace platform {

HICON LoadStockIcon(LPCWSTR name, int cx, int cy) {
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  if (id == kIdiWinLogo) id = kIdiApplication;
  if (cx <= 0) cx = GetSystemMetrics(SM_CXICON);
  if (cy <= 0) cy = GetSystemMetrics(SM_CYICON);
  const StockIconImage* drawing = drawingFor(id, std::max(cx, cy));
  if (!drawing) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  static std::mutex lock;
  static std::map<std::pair<const StockIconImage*, std::pair<int, int>>, HICON> made;
  std::lock_guard<std::mutex> hold(lock);
  HICON& icon = made[{drawing, {cx, cy}}];
  if (!icon) {
    icon = makeStockIcon(*drawing, cx, cy);
    if (icon) MarkIconShared(icon);
  }
  return icon;
}

}  // namespace platform

extern "C" {

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
  if (!hInstance) return platform::LoadStockIcon(lpIconName, 0, 0);
  return static_cast<HICON>(LoadImageW(hInstance, lpIconName, IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                       GetSystemMetrics(SM_CYICON), 0));
}

}  // extern "C"
