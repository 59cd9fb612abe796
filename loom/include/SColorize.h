// Recolouring towards a theme colour: each pixel keeps its lightness and takes the target's
// hue and saturation, blended by the target's alpha (or 80 % when the target has none).
#pragma once

#include <windows.h>

namespace LOOM {

struct IBitmap;

// Hue, saturation and lightness of a colour, each scaled to a byte (the hue in steps of 255
// per turn): H in bits 16-23, S in 8-15, L in 0-7.
DWORD RgbToHls(BYTE red, BYTE green, BYTE blue);
// Back to red (bits 16-23), green (8-15) and blue (0-7) from the same packing.
DWORD HlsToRgb(DWORD hls);

// A target colour prepared once for many pixels.
struct ColorizeTarget {
    BYTE hue;
    BYTE saturation;
    int strength;  // 256: take the target's hue and saturation outright

    explicit ColorizeTarget(COLORREF colour);
};

// One premultiplied pixel (blue in bits 0-7, green, red, alpha in 24-31), recoloured.
DWORD ColorizePixel(DWORD pixel, const ColorizeTarget& target);
// One colour value (red in bits 0-7 ... alpha in 24-31); a colour of alpha 0 stays as it is.
COLORREF ColorizeColor(COLORREF colour, COLORREF target);
// Recolours every pixel of the bitmap; FALSE when it has no pixels.
BOOL ColorizeBitmap(IBitmap* bitmap, COLORREF target);

}  // namespace LOOM
