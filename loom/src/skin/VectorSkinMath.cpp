/*
 * Picks square or rounded drawing calls by radius, and tints colour arrays in a way that can be
 * undone.
 */
#include "VectorSkinMath.h"

#include <algorithm>

#include "IRender.h"
#include "SColorize.h"

namespace LOOM {

void FillCornered(IRenderTarget* target, const RECT& rect, int radius, COLORREF colour) {
    if (radius < 1) {
        target->FillSolidRect(&rect, colour);
    } else {
        target->FillSolidRoundRect(&rect, POINT{radius, radius}, colour);
    }
}

void OutlineCornered(IRenderTarget* target, const RECT& rect, int radius) {
    if (radius < 1) {
        target->DrawRectangle(&rect);
    } else {
        target->DrawRoundRect(&rect, POINT{radius, radius});
    }
}

void ColorizeColorValues(COLORREF* colours, COLORREF* backup, int count, COLORREF& current, COLORREF c,
                         bool enabled) {
    if (!enabled || c == current) return;
    // A current value of 0 means the colours are as loaded, so they are saved first. Otherwise
    // they are already tinted and are restored, so that a second tint does not build on the first.
    if (current == 0) {
        std::copy(colours, colours + count, backup);
    } else {
        std::copy(backup, backup + count, colours);
    }
    current = c;
    if (c == 0) return;
    for (int i = 0; i < count; ++i) colours[i] = ColorizeColor(colours[i], c);
}

}  // namespace LOOM
