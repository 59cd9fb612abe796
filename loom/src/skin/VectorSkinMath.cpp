#include "VectorSkinMath.h"

#include <algorithm>

#include "SColorize.h"

namespace LOOM {

void ColorizeColorValues(COLORREF* colours, COLORREF* backup, int count, COLORREF& current, COLORREF c,
                         bool enabled) {
    if (!enabled || c == current) return;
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
