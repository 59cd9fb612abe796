// Pen and brush handles.
#include <windows.h>

#include <cstring>
#include <utility>

#include "gdi_objects.h"

using namespace platform_gdi;

extern "C" {

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    // PS_USERSTYLE and PS_ALTERNATE lie above PS_INSIDEFRAME, so they are available only through
    // ExtCreatePen.
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto pen = makeRef<PenObject>();
    pen->style = static_cast<DWORD>(iStyle);
    // Width 0 or less becomes a one-pixel pen.
    pen->width = cWidth < 1 ? 1 : cWidth;
    // Drops the top byte, leaving red, green and blue.
    pen->color = color & 0xFFFFFF;
    // Wide pens draw solid, as the system draws them.
    if (pen->width > 1 && iStyle >= PS_DASH && iStyle <= PS_DASHDOTDOT) pen->style = PS_SOLID;
    return EnterNew<HPEN>(pen);
}

HPEN CreatePenIndirect(const LOGPEN* plpen) {
    if (!plpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only the x of the width point counts; y is ignored.
    return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle) {
    DWORD dash = iPenStyle & PS_STYLE_MASK;
    bool geometric = (iPenStyle & PS_TYPE_MASK) == PS_GEOMETRIC;
    // Pens that are not geometric must be exactly 1 wide, and only solid brushes are taken. A user
    // style needs 1 to 16 entries, while any other style must come with none.
    if (!plbrush || dash > PS_ALTERNATE || (!geometric && cWidth != 1) || plbrush->lbStyle != BS_SOLID ||
        (dash == PS_USERSTYLE && (cStyle == 0 || cStyle > 16 || !pstyle)) || (dash != PS_USERSTYLE && cStyle != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto pen = makeRef<PenObject>();
    pen->extended = true;
    // Keeps the whole style word, so unlike in CreatePen a wide pen keeps its dash style.
    pen->style = iPenStyle;
    pen->width = cWidth < 1 ? 1 : static_cast<int>(cWidth);
    pen->color = plbrush->lbColor & 0xFFFFFF;
    // Copies the dash lengths, so the caller's array need not outlive the call.
    if (dash == PS_USERSTYLE) pen->userStyle.assign(pstyle, pstyle + cStyle);
    return EnterNew<HPEN>(pen);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto brush = makeRef<BrushObject>();
    brush->style = BS_SOLID;
    brush->color = color & 0xFFFFFF;
    return EnterNew<HBRUSH>(brush);
}

HBRUSH CreatePatternBrush(HBITMAP hbm) {
    Ref<BitmapObject> bmp = LookupAs<BitmapObject>(hbm);
    // A bitmap without pixels is refused just like a handle that does not resolve.
    if (!bmp || !bmp->bits) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto brush = makeRef<BrushObject>();
    brush->style = BS_PATTERN;
    // The brush keeps the pixels as they are now; later changes to the bitmap do not show.
    auto copy = makeRef<BitmapObject>();
    if (!copy->allocate(bmp->width, bmp->height)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Copies by the source's stride, which relies on allocate choosing the same stride for this
    // width.
    std::memcpy(copy->bits, bmp->bits, static_cast<size_t>(bmp->stride) * bmp->height);
    brush->pattern = std::move(copy);
    return EnterNew<HBRUSH>(brush);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) {
    if (!plbrush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (plbrush->lbStyle == BS_SOLID) return CreateSolidBrush(plbrush->lbColor);
    // Returns the shared stock brush, not a new object.
    if (plbrush->lbStyle == BS_NULL) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    // For a pattern, lbHatch carries the bitmap handle.
    if (plbrush->lbStyle == BS_PATTERN) return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
    // Other styles, hatched ones among them, are refused.
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

}  // extern "C"
