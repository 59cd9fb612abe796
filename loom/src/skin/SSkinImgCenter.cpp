/*
 * Draws one picture of the strip at its own size in the middle of the rectangle.
 */
#include "SSkinImgCenter.h"

#include <algorithm>

namespace LOOM {

void SSkinImgCenter::DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    if (!bitmap_) {
        ReportMissingImage();
        return;
    }
    if (part < 0 || part >= std::max(states_, 1)) return;
    SIZE size = GetPartSize();
    if (size.cx <= 0 || size.cy <= 0) return;
    RECT dest;
    // The offset is half the spare room: a 16 pixel picture in 100 pixels starts at 42. In 10
    // pixels it starts at -3 and overhangs both sides.
    dest.left = rect->left + (rect->right - rect->left - size.cx) / 2;
    dest.top = rect->top + (rect->bottom - rect->top - size.cy) / 2;
    dest.right = dest.left + size.cx;
    dest.bottom = dest.top + size.cy;
    RECT src = GetPartRect(part);
    target->DrawBitmapEx(&dest, bitmap_, &src, GetExpandMode(), alpha);
}

}  // namespace LOOM
