/*
 * Helpers for GDI drawing: a memory DC that cleans up after itself, a way to keep a bitmap's alpha
 * bytes across drawing calls, and conversion between HIMETRIC units and screen pixels. SaveDcAlpha
 * and RestoreDcAlpha work as a pair around the drawing, with DCALPHAINFO carrying the copy and a
 * raw pointer to the pixels, so the bitmap must stay alive in between.
 */
#include "DrawingUtils.h"

#include <algorithm>
#include <cstring>

#include "MulDivRound.h"

namespace LOOM {

CMemDC::CMemDC(HDC reference, HBITMAP bitmap) {
    dc_ = CreateCompatibleDC(reference);
    if (!dc_) return;
    if (bitmap) previous_ = ::SelectObject(dc_, bitmap);
    SetViewportOrgEx(dc_, 0, 0, nullptr);
}

CMemDC::~CMemDC() {
    if (!dc_) return;
    if (previous_) {
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first. What comes out is the bitmap selected at this moment, and it is deleted only when
        // owned.
        HGDIOBJ taken = ::SelectObject(dc_, previous_);
        if (ownsBitmap_ && taken) DeleteObject(taken);
    }
    DeleteDC(dc_);
}

// Each save keeps its own copy of the alpha bytes, so that saves may nest.
BOOL SaveDcAlpha(HDC dc, const RECT* rect, DCALPHAINFO& info) {
    info = DCALPHAINFO();
    if (!rect) return FALSE;
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    DIBSECTION ds{};
    // A bitmap that is no DIB section reports null bmBits, so it is refused here along with other
    // colour depths.
    if (!bitmap || GetObjectW(bitmap, sizeof ds, &ds) == 0 || ds.dsBm.bmBitsPixel != 32 || !ds.dsBm.bmBits) {
        return FALSE;
    }
    POINT origin{0, 0};
    GetViewportOrgEx(dc, &origin);
    // Moves the rectangle to bitmap coordinates and takes in one more column and row. 10,10,20,20
    // with origin 5,0 becomes 15,10,26,21, which is 11x11 or 121 alpha bytes; clipping to the
    // bitmap follows.
    RECT area{rect->left + origin.x, rect->top + origin.y, rect->right + 1 + origin.x, rect->bottom + 1 + origin.y};
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, ds.dsBm.bmWidth);
    area.bottom = std::min<LONG>(area.bottom, ds.dsBm.bmHeight);
    if (area.right <= area.left || area.bottom <= area.top) return FALSE;
    info.bits = static_cast<BYTE*>(ds.dsBm.bmBits);
    info.width = ds.dsBm.bmWidth;
    info.height = ds.dsBm.bmHeight;
    info.area = area;
    const int w = area.right - area.left;
    info.alpha.resize(static_cast<size_t>(w) * (area.bottom - area.top));
    for (int y = area.top; y < area.bottom; ++y) {
        // Rows of 32-bit pixels need no padding, so width * 4 is the stride; byte 3 of a pixel is
        // its alpha.
        const BYTE* row = info.bits + (static_cast<size_t>(y) * info.width + area.left) * 4;
        BYTE* out = info.alpha.data() + static_cast<size_t>(y - area.top) * w;
        for (int x = 0; x < w; ++x) out[x] = row[x * 4 + 3];
    }
    info.saved = true;
    return TRUE;
}

// Nested saves must be restored in reverse order, so that the outermost values are written last.
void RestoreDcAlpha(DCALPHAINFO& info) {
    if (!info.saved) return;
    const RECT& area = info.area;
    const int w = area.right - area.left;
    for (int y = area.top; y < area.bottom; ++y) {
        BYTE* row = info.bits + (static_cast<size_t>(y) * info.width + area.left) * 4;
        const BYTE* in = info.alpha.data() + static_cast<size_t>(y - area.top) * w;
        for (int x = 0; x < w; ++x) row[x * 4 + 3] = in[x];
    }
    // Drops the copy and clears saved, which makes a second restore do nothing.
    info = DCALPHAINFO();
}

namespace {

POINT ScreenResolution() {
    HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    POINT dpi{GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY)};
    DeleteDC(screen);
    return dpi;
}

}  // namespace

// An inch is 2540 HIMETRIC units, so at 96 dpi 1270 units become 48 pixels.
void ConvertHiMetricToPixels(const SIZE* himetric, SIZE* pixels) {
    POINT dpi = ScreenResolution();
    pixels->cx = MulDivRound(dpi.x, himetric->cx, 2540);
    pixels->cy = MulDivRound(dpi.y, himetric->cy, 2540);
}

void ConvertPixelsToHiMetric(const SIZE* pixels, SIZE* himetric) {
    POINT dpi = ScreenResolution();
    himetric->cx = MulDivRound(2540, pixels->cx, dpi.x);
    himetric->cy = MulDivRound(2540, pixels->cy, dpi.y);
}

}  // namespace LOOM
