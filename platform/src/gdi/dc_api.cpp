// Creating, saving and configuring device contexts.
#include <windows.h>

#include <platform/gdi_surface.h>

#include <atomic>
#include <cmath>
#include <cwchar>

#include "dc.h"

using namespace platform_gdi;

namespace {

// Written by SetDisplaySize and read by GetDeviceCaps, perhaps on different threads, hence atomic.
// Each is a value of its own; nothing ties a read of the width to a read of the height.
std::atomic<int> g_displayWidth{1920};
std::atomic<int> g_displayHeight{1080};

// Gives a new DC a pen, a brush and a font before anyone can use it. DrawTextW dereferences
// state.font without a null check, so the font must be in place.
void InitialiseState(DcState& state) {
    state.pen = LookupAs<PenObject>(GetStockObject(BLACK_PEN));
    state.brush = LookupAs<BrushObject>(GetStockObject(WHITE_BRUSH));
    state.font = LookupAs<FontObject>(GetStockObject(SYSTEM_FONT));
}

// The creating calls all end here. The state is filled in before EnterNew makes the handle, so no
// caller can look up a half-built DC. Only a memory DC gets a bitmap; for the other kinds the slot
// stays null and GetCurrentObject(OBJ_BITMAP) gives null.
HDC EnterDc(const Ref<DcObject>& dc) {
    InitialiseState(dc->state);
    if (dc->kind == DcObject::Kind::Memory) dc->state.bitmap = DefaultBitmap();
    return EnterNew<HDC>(dc);
}

// Compares exactly, without a tolerance: a product of transforms that ends at 0.9999 instead of 1
// is not the identity, and SetGraphicsMode then refuses to leave the advanced mode.
bool IsIdentity(const XFORM& x) {
    return x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 && x.eDy == 0;
}

// Points are row vectors: x' = x * eM11 + y * eM21 + eDx. The order matters. If a scales by 2 and
// b moves by 10, the result has eM11 = 2 and eDx = 10, so x = 3 lands on 16; with the arguments
// swapped eDx is 20 and x = 3 lands on 26.
XFORM Multiply(const XFORM& a, const XFORM& b) {
    // a then b.
    XFORM r;
    r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
    r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
    r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
    r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
    r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
    r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
    return r;
}

// Must run before the slot it reads is overwritten, since the slot's reference may be the last one
// to an object whose handle is already deleted. An empty slot gives a null handle.
HGDIOBJ Previous(GdiObject* obj) { return reinterpret_cast<HGDIOBJ>(obj ? obj->handle : 0); }

}  // namespace

namespace platform {

// Checks the surface before a handle is made. A pixel takes 4 bytes, so a width of 100 needs a
// stride of at least 400. After this check the retargeting can still fail on a bad region handle,
// and then the new DC is deleted again.
HDC CreateSurfaceDc(const GdiSurface& surface, POINT origin, HRGN visible) {
    if (!surface.bits || surface.width <= 0 || surface.height <= 0 || surface.stride < surface.width * 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC h = EnterDc(makeRef<DcObject>(DcObject::Kind::Surface));
    if (h && !RetargetSurfaceDc(h, surface, origin, visible)) {
        DeleteDC(h);
        return nullptr;
    }
    return h;
}

// Points an existing surface DC at other pixels while its selected objects, attributes and saved
// levels stay as they are. The pixels are borrowed: only the pointer is stored, so the caller must
// keep them alive until the DC is deleted or retargeted.
BOOL RetargetSurfaceDc(HDC hdc, const GdiSurface& surface, POINT origin, HRGN visible) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc || dc->kind != DcObject::Kind::Surface || !surface.bits || surface.width <= 0 || surface.height <= 0 ||
        surface.stride < surface.width * 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->surfaceBits = static_cast<uint8_t*>(surface.bits);
    dc->surfaceWidth = surface.width;
    dc->surfaceHeight = surface.height;
    dc->surfaceStride = surface.stride;
    dc->surfaceOrigin = origin;
    // Reset first, so that a null `visible` lifts the limit of an earlier call. The flag is needed
    // beside the region to tell "no limit given" from a region that is empty.
    dc->hasVisible = false;
    dc->visible.clear();
    if (visible) {
        Ref<RegionObject> rgn = LookupAs<RegionObject>(visible);
        if (!rgn) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        dc->hasVisible = true;
        dc->visible = rgn->region;
    }
    return TRUE;
}

void SetDisplaySize(int width, int height) {
    // A side that is zero or negative keeps its old value, so a caller can change one side alone.
    if (width > 0) g_displayWidth = width;
    if (height > 0) g_displayHeight = height;
}

}  // namespace platform

extern "C" {

HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const void* pdm) {
    // The driver name must match exactly, case included; the device, port and mode arguments are
    // ignored.
    if (!pwszDriver || std::wcscmp(pwszDriver, L"DISPLAY") != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return EnterDc(makeRef<DcObject>(DcObject::Kind::Display));
}

HDC CreateCompatibleDC(HDC hdc) {
    // Null is accepted. Any other handle is only checked to be a DC: the new one takes no
    // attributes or size from it and starts with the default bitmap.
    if (hdc && !LookupDc(hdc)) return nullptr;
    return EnterDc(makeRef<DcObject>(DcObject::Kind::Memory));
}

BOOL DeleteDC(HDC hdc) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    // Takes the handle out of the table. The object itself goes with its last reference, so a call
    // that has already looked the DC up can finish with it.
    RemoveObject(hdc);
    return TRUE;
}

int SaveDC(HDC hdc) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return 0;
    // Copies the references as well, so the objects selected now stay alive until the level is
    // dropped, even if their handles are deleted meanwhile. The surface and visible region lie
    // outside DcState and are not saved. The level returned counts from 1.
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    int count = static_cast<int>(dc->saved.size());
    // A negative value counts back from the newest level: with 3 saved, -1 gives level 3 and -3
    // gives level 1, while -4 gives 0 and is refused.
    int level = nSavedDC < 0 ? count + nSavedDC + 1 : nSavedDC;
    if (nSavedDC == 0 || level < 1 || level > count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Copied out before the resize, which destroys this entry along with the newer ones. Restoring
    // level 2 of 3 leaves one saved level.
    dc->state = dc->saved[static_cast<size_t>(level - 1)];
    dc->saved.resize(static_cast<size_t>(level - 1));
    return TRUE;
}

// The object's class decides which slot it goes into, and the handle it replaces is returned so
// that the caller can put it back. The slot holds a reference, so an object deleted while selected
// stays usable by this DC.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    Ref<DcObject> dc = LookupDc(hdc);
    Ref<GdiObject> obj = LookupObject(h);
    if (!dc || !obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DcState& s = dc->state;
    if (auto* pen = dynamic_cast<PenObject*>(obj.get())) {
        HGDIOBJ old = Previous(s.pen.get());
        s.pen = Ref<PenObject>::share(pen);
        return old;
    }
    if (auto* brush = dynamic_cast<BrushObject*>(obj.get())) {
        HGDIOBJ old = Previous(s.brush.get());
        s.brush = Ref<BrushObject>::share(brush);
        return old;
    }
    if (auto* font = dynamic_cast<FontObject*>(obj.get())) {
        HGDIOBJ old = Previous(s.font.get());
        s.font = Ref<FontObject>::share(font);
        return old;
    }
    if (auto* bmp = dynamic_cast<BitmapObject*>(obj.get())) {
        // Only a memory DC draws into a selected bitmap; a surface DC has the caller's pixels and
        // the display DC has none.
        if (dc->kind != DcObject::Kind::Memory) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        HGDIOBJ old = Previous(s.bitmap.get());
        s.bitmap = Ref<BitmapObject>::share(bmp);
        return old;
    }
    if (dynamic_cast<RegionObject*>(obj.get())) {
        // A region becomes the clip and has no slot to hand back, so the value returned here is
        // SelectClipRgn's integer result in the shape of a handle. Callers must not select or
        // delete it.
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(h))));
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return nullptr;
    switch (type) {
        // Both kinds of pen share one slot, so either type returns whichever pen is selected.
        case OBJ_PEN:
        case OBJ_EXTPEN:
            return Previous(dc->state.pen.get());
        case OBJ_BRUSH:
            return Previous(dc->state.brush.get());
        case OBJ_FONT:
            return Previous(dc->state.font.get());
        case OBJ_BITMAP:
            return Previous(dc->state.bitmap.get());
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

int GetDeviceCaps(HDC hdc, int index) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return 0;
    switch (index) {
        case TECHNOLOGY:
            return DT_RASDISPLAY;
        case HORZRES:
        case DESKTOPHORZRES:
            return g_displayWidth;
        case VERTRES:
        case DESKTOPVERTRES:
            return g_displayHeight;
        case HORZSIZE:
            // Millimetres at the fixed 96 dots per inch: 1920 pixels give 508, and 1080 give
            // 285.75, rounded to 286. It must agree with LOGPIXELSX and LOGPIXELSY below.
            return static_cast<int>(std::lround(g_displayWidth * 25.4 / 96.0));
        case VERTSIZE:
            return static_cast<int>(std::lround(g_displayHeight * 25.4 / 96.0));
        case BITSPIXEL:
            return 32;
        case PLANES:
            return 1;
        case NUMCOLORS:
            return -1;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        case SHADEBLENDCAPS:
            return SB_CONST_ALPHA | SB_PIXEL_ALPHA | SB_GRAD_RECT;
        default:
            // Unknown indexes give 0 without setting an error, so a caller cannot tell them from a
            // capability that is absent.
            return 0;
    }
}

int SetBkMode(HDC hdc, int mode) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return 0;
    // Zero can serve as the failure result because neither valid mode is zero.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int old = dc->state.bkMode;
    dc->state.bkMode = mode;
    return old;
}

int GetBkMode(HDC hdc) {
    Ref<DcObject> dc = LookupDc(hdc);
    return dc ? dc->state.bkMode : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->state.bkColor;
    // Drops the top byte, which in a COLORREF holds flags rather than colour: 0x02FF0000 is kept
    // as 0xFF0000. A stored colour can therefore never equal CLR_INVALID, the failure result.
    dc->state.bkColor = color & 0xFFFFFF;
    return old;
}

COLORREF GetBkColor(HDC hdc) {
    Ref<DcObject> dc = LookupDc(hdc);
    return dc ? dc->state.bkColor : CLR_INVALID;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->state.textColor;
    dc->state.textColor = color & 0xFFFFFF;
    return old;
}

COLORREF GetTextColor(HDC hdc) {
    Ref<DcObject> dc = LookupDc(hdc);
    return dc ? dc->state.textColor : CLR_INVALID;
}

UINT SetTextAlign(HDC hdc, UINT align) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return GDI_ERROR;
    UINT old = dc->state.textAlign;
    dc->state.textAlign = align;
    return old;
}

UINT GetTextAlign(HDC hdc) {
    Ref<DcObject> dc = LookupDc(hdc);
    return dc ? dc->state.textAlign : GDI_ERROR;
}

int SetStretchBltMode(HDC hdc, int mode) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return 0;
    // The four stretch modes are consecutive numbers, so one range check covers them.
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int old = dc->state.stretchMode;
    dc->state.stretchMode = mode;
    return old;
}

int GetStretchBltMode(HDC hdc) {
    Ref<DcObject> dc = LookupDc(hdc);
    return dc ? dc->state.stretchMode : 0;
}

int SetGraphicsMode(HDC hdc, int iMode) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return 0;
    if (iMode != GM_COMPATIBLE && iMode != GM_ADVANCED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Leaving the advanced mode is refused while a world transform is in force.
    if (iMode == GM_COMPATIBLE && !IsIdentity(dc->state.xform)) return 0;
    int old = dc->state.graphicsMode;
    dc->state.graphicsMode = iMode;
    return old;
}

int GetGraphicsMode(HDC hdc) {
    Ref<DcObject> dc = LookupDc(hdc);
    return dc ? dc->state.graphicsMode : 0;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    // The old value is handed out before the new one is stored; the viewport origin and current
    // position calls below keep the same order.
    if (lppt) *lppt = dc->state.brushOrg;
    dc->state.brushOrg = POINT{x, y};
    return TRUE;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->state.viewportOrg;
    dc->state.viewportOrg = POINT{x, y};
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->state.viewportOrg;
    dc->state.viewportOrg.x += x;
    dc->state.viewportOrg.y += y;
    return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppt) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc || !lppt) return FALSE;
    *lppt = dc->state.viewportOrg;
    return TRUE;
}

BOOL SetWorldTransform(HDC hdc, const XFORM* lpxf) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    // A zero determinant flattens the plane to a line or a point and has no inverse, which DPtoLP
    // needs. Scales of 2 and 3 give 6 and pass; scales of 0 and 5 give 0 and are refused.
    if (!lpxf || dc->state.graphicsMode != GM_ADVANCED || lpxf->eM11 * lpxf->eM22 - lpxf->eM12 * lpxf->eM21 == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->state.xform = *lpxf;
    return TRUE;
}

BOOL GetWorldTransform(HDC hdc, LPXFORM lpxf) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc || !lpxf) return FALSE;
    *lpxf = dc->state.xform;
    return TRUE;
}

// Left multiplication applies the new transform before the current one, right multiplication after
// it. With a current scale of 2, a move by 10 from the left ends as an offset of 20, from the
// right as 10. MWT_IDENTITY ignores lpxf, which may then be null.
BOOL ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc || dc->state.graphicsMode != GM_ADVANCED) return FALSE;
    XFORM next;
    switch (mode) {
        case MWT_IDENTITY:
            next = XFORM{1, 0, 0, 1, 0, 0};
            break;
        case MWT_LEFTMULTIPLY:
            if (!lpxf) return FALSE;
            next = Multiply(*lpxf, dc->state.xform);
            break;
        case MWT_RIGHTMULTIPLY:
            if (!lpxf) return FALSE;
            next = Multiply(dc->state.xform, *lpxf);
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    // Tested on the product, before anything is stored, so a refused call leaves the old transform
    // in force.
    if (next.eM11 * next.eM22 - next.eM12 * next.eM21 == 0) return FALSE;
    dc->state.xform = next;
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->state.currentPos;
    dc->state.currentPos = POINT{x, y};
    return TRUE;
}

BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c) {
    Ref<DcObject> dc = LookupDc(hdc);
    // A count of zero or less touches no point and succeeds, even with a null array.
    if (!dc || (!lppt && c > 0)) return FALSE;
    cairo_matrix_t m = LogicalToDevice(*dc);
    for (int i = 0; i < c; ++i) {
        double x = lppt[i].x, y = lppt[i].y;
        cairo_matrix_transform_point(&m, &x, &y);
        // Rounds to nearest with halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3; a
        // plain cast would cut both towards zero.
        lppt[i].x = static_cast<LONG>(std::lround(x));
        lppt[i].y = static_cast<LONG>(std::lround(y));
    }
    return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc || (!lppt && c > 0)) return FALSE;
    cairo_matrix_t m = LogicalToDevice(*dc);
    // Inverted once, before the loop, so a failure leaves the caller's points untouched. Rounding
    // means a round trip need not be exact: at a scale of 2, device 21 gives logical 10.5, stored
    // as 11, which maps back to 22.
    if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return FALSE;
    for (int i = 0; i < c; ++i) {
        double x = lppt[i].x, y = lppt[i].y;
        cairo_matrix_transform_point(&m, &x, &y);
        lppt[i].x = static_cast<LONG>(std::lround(x));
        lppt[i].y = static_cast<LONG>(std::lround(y));
    }
    return TRUE;
}

}  // extern "C"
