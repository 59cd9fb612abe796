// Icons built from decoded pixels: what the resource loader and the stock icons share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace platform_icons {

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // straight BGRA, top down
  int hotX = 0;
  int hotY = 0;
};

// Nearest-neighbour resampling to the size asked for (nothing for 0 x 0 or the same size).
void resample(Decoded* image, int cx, int cy);

// A 32-bit top-down DIB section holding the pixels.
HBITMAP makeDib(const Decoded& image);

// An icon (or cursor) of the pixels with an all-zero mask; null with ERROR_INVALID_DATA.
HICON makeIcon(const Decoded& image, BOOL isIcon);

}  // namespace platform_icons

namespace platform {

// A stock icon (IDI_*) at the size asked for (0: the system's icon size), shared; null with
// ERROR_RESOURCE_NAME_NOT_FOUND for an id the system has no icon for.
HICON LoadStockIcon(LPCWSTR name, int cx, int cy);

}  // namespace platform
