// Small rules the colour-drawn skins share.
#pragma once

#include <windows.h>

#include <algorithm>

namespace LOOM {

struct IRenderTarget;

// The colour not set (white with alpha 0).
constexpr COLORREF kColorUnset = 0x00FFFFFF;

// A fill colour under a drawing alpha: its own alpha scaled by (alpha x drawing alpha) >> 8.
inline COLORREF ApplyDrawingAlpha(COLORREF colour, BYTE alpha) {
    if (alpha == 255) return colour;
    DWORD a = ((colour >> 24) * alpha) >> 8;
    return (colour & 0x00FFFFFFu) | (a << 24);
}

// The corner radius: a fixed radius, or a share of the rectangle's shorter side.
inline int CornerRadius(const RECT& rect, int radius, float percent) {
    if (percent <= 0) return radius;
    LONG side = std::min(rect.right - rect.left, rect.bottom - rect.top);
    return static_cast<int>(side * percent);
}

}  // namespace LOOM

namespace LOOM {

// A fill that is square below a radius of 1 and rounded with (r, r) corners above.
void FillCornered(IRenderTarget* target, const RECT& rect, int radius, COLORREF colour);
// The outline of the same shape with the selected pen.
void OutlineCornered(IRenderTarget* target, const RECT& rect, int radius);

// Recolours a skin's colour values towards c, keeping the colours as loaded in the backup
// while colourised; c = 0 brings them back. Nothing when colourising is off or c is current.
void ColorizeColorValues(COLORREF* colours, COLORREF* backup, int count, COLORREF& current, COLORREF c, bool enabled);

}  // namespace LOOM
