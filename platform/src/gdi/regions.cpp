// Region handles.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "gdi_objects.h"

using namespace platform_gdi;

namespace {

// Region declares copy operations and a swap but no move operations, so std::move here still ends
// in a copy assignment.
HRGN EnterRegion(Region region) {
    auto obj = makeRef<RegionObject>();
    obj->region = std::move(region);
    return EnterNew<HRGN>(obj);
}

// Sets the last error itself, so a caller only has to return its own failure value when the
// reference is empty.
Ref<RegionObject> LookupRegion(HRGN h) {
    Ref<RegionObject> r = LookupAs<RegionObject>(h);
    if (!r) SetLastError(ERROR_INVALID_HANDLE);
    return r;
}

// Sorts the corners so that callers may give them in either order: (10, 5, 2, 20) becomes left 2,
// top 5, right 10, bottom 20.
RECT Normalised(int x1, int y1, int x2, int y2) {
    return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

}  // namespace

extern "C" {

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) { return EnterRegion(Region(Normalised(x1, y1, x2, y2))); }

HRGN CreateRectRgnIndirect(const RECT* lprect) {
    if (!lprect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) {
    return EnterRegion(Region::roundRect(Normalised(x1, y1, x2, y2), w, h));
}

HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2) {
    return EnterRegion(Region::ellipse(Normalised(x1, y1, x2, y2)));
}

HRGN CreateEllipticRgnIndirect(const RECT* lprect) {
    if (!lprect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateEllipticRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

HRGN ExtCreateRegion(const XFORM* lpx, DWORD nCount, const RGNDATA* lpData) {
    // The size test has to come before the subtraction, which is unsigned and would wrap for a
    // short block. Dividing the remaining bytes avoids the overflow that multiplying the stated
    // count could cause: 64 bytes less the 32-byte header leave room for 2 rectangles of 16 bytes.
    if (!lpData || lpData->rdh.iType != RDH_RECTANGLES || nCount < sizeof(RGNDATAHEADER) ||
        static_cast<size_t>(lpData->rdh.nCount) > (nCount - sizeof(RGNDATAHEADER)) / sizeof(RECT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Rectangles can be shifted but not scaled or turned here, so a matrix with more than an
    // offset is refused. The casts below cut the offset towards zero: 2.7 becomes 2 and -2.7
    // becomes -2.
    if (lpx && !(lpx->eM11 == 1 && lpx->eM12 == 0 && lpx->eM21 == 0 && lpx->eM22 == 1)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    int dx = lpx ? static_cast<int>(lpx->eDx) : 0;
    int dy = lpx ? static_cast<int>(lpx->eDy) : 0;
    std::vector<pixman_box32_t> boxes;
    const char* p = lpData->Buffer;
    for (DWORD i = 0; i < lpData->rdh.nCount; ++i) {
        RECT r;
        std::memcpy(&r, p + i * sizeof(RECT), sizeof(RECT));
        // Empty and reversed rectangles are dropped, not sorted. An empty list is no error and
        // still goes on to fromRects.
        if (r.right > r.left && r.bottom > r.top) boxes.push_back({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
    }
    return EnterRegion(Region::fromRects(boxes));
}

BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
    Ref<RegionObject> r = LookupRegion(hrgn);
    if (!r) return FALSE;
    r->region.setRect(Normalised(left, top, right, bottom));
    return TRUE;
}

int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
    Ref<RegionObject> dst = LookupRegion(hrgnDst);
    Ref<RegionObject> a = LookupRegion(hrgnSrc1);
    if (!dst || !a || iMode < RGN_AND || iMode > RGN_COPY) return ERROR;
    // The second source is not looked up for RGN_COPY, so its handle may be null in that mode.
    if (iMode == RGN_COPY) {
        dst->region = a->region;
    } else {
        Ref<RegionObject> b = LookupRegion(hrgnSrc2);
        if (!b) return ERROR;
        // The destination may be the same handle as a source. Combining into a separate region and
        // swapping it in leaves both sources intact until the result is complete.
        Region result;
        result.combine(a->region, b->region, iMode);
        dst->region.swap(result);
    }
    return dst->region.complexity();
}

int OffsetRgn(HRGN hrgn, int x, int y) {
    Ref<RegionObject> r = LookupRegion(hrgn);
    if (!r) return ERROR;
    r->region.translate(x, y);
    return r->region.complexity();
}

BOOL PtInRegion(HRGN hrgn, int x, int y) {
    Ref<RegionObject> r = LookupRegion(hrgn);
    return r && r->region.contains(x, y);
}

BOOL RectInRegion(HRGN hrgn, const RECT* lprect) {
    Ref<RegionObject> r = LookupRegion(hrgn);
    if (!r || !lprect) return FALSE;
    return r->region.overlaps(*lprect);
}

int GetRgnBox(HRGN hrgn, LPRECT lprc) {
    Ref<RegionObject> r = LookupRegion(hrgn);
    if (!r || !lprc) return ERROR;
    *lprc = r->region.box();
    return r->region.complexity();
}

BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2) {
    Ref<RegionObject> a = LookupRegion(hrgn1);
    Ref<RegionObject> b = LookupRegion(hrgn2);
    // ERROR is 0, the same value as FALSE; only the last error tells a bad handle from unequal
    // regions.
    if (!a || !b) return ERROR;
    return a->region.equals(b->region);
}

DWORD GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData) {
    Ref<RegionObject> r = LookupRegion(hrgn);
    if (!r) return 0;
    int n = 0;
    const pixman_box32_t* boxes = r->region.boxes(&n);
    // A null buffer asks for the size alone. Two rectangles need 32 + 2 * 16 = 64 bytes, and an
    // empty region still needs the 32-byte header.
    DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + static_cast<size_t>(n) * sizeof(RECT));
    if (!lpRgnData) return needed;
    if (nCount < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    lpRgnData->rdh.dwSize = sizeof(RGNDATAHEADER);
    lpRgnData->rdh.iType = RDH_RECTANGLES;
    lpRgnData->rdh.nCount = static_cast<DWORD>(n);
    // Counts the rectangles without the header, unlike the returned size. The block has the layout
    // that ExtCreateRegion reads back.
    lpRgnData->rdh.nRgnSize = static_cast<DWORD>(n * sizeof(RECT));
    lpRgnData->rdh.rcBound = r->region.box();
    for (int i = 0; i < n; ++i) {
        RECT rc{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
        std::memcpy(lpRgnData->Buffer + i * sizeof(RECT), &rc, sizeof(RECT));
    }
    return needed;
}

}  // extern "C"
