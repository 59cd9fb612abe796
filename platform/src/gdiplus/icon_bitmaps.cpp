/*
 * Turns decoded pixels into GDI objects: resample rewrites a Decoded in place, and makeIcon joins
 * makeDib's colour bitmap with a mask.
 */
#include "icon_bitmaps.h"

#include <cstring>

namespace platform_icons {

void resample(Decoded* image, int cx, int cy) {
  if (cx <= 0 || cy <= 0 || (cx == image->width && cy == image->height)) return;
  std::vector<uint8_t> pixels(static_cast<size_t>(cx) * cy * 4);
  for (int y = 0; y < cy; ++y) {
    // The division rounds down, so sy stays below the old height: shrinking 4 rows to 2 takes rows
    // 0 and 2.
    const int sy = y * image->height / cy;
    for (int x = 0; x < cx; ++x) {
      const int sx = x * image->width / cx;
      std::memcpy(&pixels[(static_cast<size_t>(y) * cx + x) * 4],
                  &image->pixels[(static_cast<size_t>(sy) * image->width + sx) * 4], 4);
    }
  }
  // Scaled before width and height are overwritten, since it divides by the old ones: hotX 8 of 32
  // becomes 12 of 48.
  image->hotX = image->hotX * cx / image->width;
  image->hotY = image->hotY * cy / image->height;
  image->width = cx;
  image->height = cy;
  image->pixels.swap(pixels);
}

HBITMAP makeDib(const Decoded& image) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  // Negative height means top-down rows, so the pixels can be copied in one block.
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && bits) std::memcpy(bits, image.pixels.data(), image.pixels.size());
  return dib;
}

HICON makeIcon(const Decoded& image, BOOL isIcon) {
  HBITMAP colour = makeDib(image);
  // Mask rows are padded to 16-bit words: 17 pixels take 4 bytes.
  std::vector<uint8_t> zeros(static_cast<size_t>((image.width + 15) / 16 * 2) * image.height, 0);
  HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, zeros.data());
  HICON icon = nullptr;
  if (colour && mask) {
    ICONINFO info = {isIcon, static_cast<DWORD>(image.hotX), static_cast<DWORD>(image.hotY), mask, colour};
    icon = CreateIconIndirect(&info);
  }
  // CreateIconIndirect copies both bitmaps, so they are still deleted here, even if only one was
  // created.
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  if (!icon) SetLastError(ERROR_INVALID_DATA);
  return icon;
}

}  // namespace platform_icons
