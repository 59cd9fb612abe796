/*
 * Maps GDI handle values to reference-counted objects through one process-wide table, and builds
 * the handle calls of the API on that. Stock objects and the default bitmap are created together
 * on the first lookup or stock request, then kept for good. The table holds one reference to an
 * object and each DC that has it selected holds another, so deleting a handle does not destroy an
 * object still in use. The API calls turn a handle into a reference first and then choose by the
 * object's class.
 */
#include <windows.h>

#include <cairo.h>
#include <pango/pango.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <mutex>

#include <platform/never_destroyed.h>
#include "dc.h"
#include "gdi_objects.h"

namespace platform_gdi {

namespace {

// Tag 3 of the layer's never-reused handle values: 0 is the kernel's, 1 the sockets'.
constexpr unsigned kGdiTag = 3;

// Built on first use, so it does not depend on the order in which static objects are initialised,
// and not torn down at exit, so late calls still find it.
platform::ObjectTable& Table() {
    static platform::NeverDestroyed<platform::ObjectTable> table(kGdiTag);
    return table.get();
}

// Covers the indexes 0 to 17, DEFAULT_GUI_FONT being the highest. Indexes that MakeStock does not
// know, such as DEFAULT_PALETTE at 15, leave a null slot.
constexpr int kStockCount = 18;

Ref<GdiObject> MakeStockPen(COLORREF color, int style) {
    auto pen = makeRef<PenObject>();
    pen->style = static_cast<DWORD>(style);
    pen->color = color;
    return pen;
}

Ref<GdiObject> MakeStockBrush(COLORREF color, UINT style) {
    auto brush = makeRef<BrushObject>();
    brush->style = style;
    brush->color = color;
    return brush;
}

// The heights passed in are negative, which in a LOGFONT asks for a character height, not a cell
// height that includes internal leading.
Ref<GdiObject> MakeStockFont(LONG height, const wchar_t* face, LONG weight) {
    auto font = makeRef<FontObject>();
    font->logFont.lfHeight = height;
    font->logFont.lfWeight = weight;
    font->logFont.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(font->logFont.lfFaceName, face, LF_FACESIZE - 1);
    return font;
}

Ref<GdiObject> MakeStock(int index) {
    switch (index) {
        case WHITE_BRUSH:
            return MakeStockBrush(RGB(255, 255, 255), BS_SOLID);
        case LTGRAY_BRUSH:
            return MakeStockBrush(RGB(192, 192, 192), BS_SOLID);
        case GRAY_BRUSH:
            return MakeStockBrush(RGB(128, 128, 128), BS_SOLID);
        case DKGRAY_BRUSH:
            return MakeStockBrush(RGB(64, 64, 64), BS_SOLID);
        case BLACK_BRUSH:
            return MakeStockBrush(RGB(0, 0, 0), BS_SOLID);
        case NULL_BRUSH:
            return MakeStockBrush(0, BS_NULL);
        case WHITE_PEN:
            return MakeStockPen(RGB(255, 255, 255), PS_SOLID);
        case BLACK_PEN:
            return MakeStockPen(RGB(0, 0, 0), PS_SOLID);
        case NULL_PEN:
            return MakeStockPen(0, PS_NULL);
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            return MakeStockFont(-12, L"Courier New", FW_NORMAL);
        case ANSI_VAR_FONT:
        case DEVICE_DEFAULT_FONT:
        case DEFAULT_GUI_FONT:
            return MakeStockFont(-11, L"MS Shell Dlg", FW_NORMAL);
        case SYSTEM_FONT:
            return MakeStockFont(-16, L"System", FW_BOLD);
        default:
            return Ref<GdiObject>();
    }
}

// Guards the two pointers below it as well: they may be read only after call_once on this flag has
// returned.
std::once_flag g_stockOnce;
GdiObject* g_stock[kStockCount];
BitmapObject* g_defaultBitmap;

// Runs inside call_once, so nothing here may call LookupObject, StockObject or DefaultBitmap: they
// wait on the same flag and would never return.
void CreateStockObjects() {
    for (int i = 0; i < kStockCount; ++i) {
        Ref<GdiObject> obj = MakeStock(i);
        if (!obj) continue;
        // Marked before the object enters the table, so that DeleteObject cannot find it unmarked
        // and remove it.
        obj->stock = true;
        EnterObject(obj);
        g_stock[i] = obj.detach();  // stock objects live as long as the process
    }
    // What a new memory DC holds: one monochrome pixel, nothing to draw on.
    auto bitmap = makeRef<BitmapObject>();
    // The size is set by hand and allocate() is not called, so `bits` stays null and surface()
    // returns null for this bitmap.
    bitmap->reportedBitsPixel = 1;
    bitmap->width = 1;
    bitmap->height = 1;
    bitmap->stock = true;
    EnterObject(bitmap);
    g_defaultBitmap = bitmap.detach();  // lives as long as the process, like the stock objects
}

}  // namespace

// The cairo surface points into `bits` and does not own them, so it has to go before the memory
// does.
BitmapObject::~BitmapObject() {
    if (surface_) cairo_surface_destroy(surface_);
    std::free(bits);
}

// Meant for a bitmap that has no pixels yet, since it replaces `bits` without freeing them. The
// fields change size only on success, and the pixels start as zero.
bool BitmapObject::allocate(int w, int h) {
    // Cairo's own limit per side; a larger claim is refused rather than attempted.
    constexpr int kMaxSide = 32767;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    // Widened before multiplying: the largest size, 32767 by 32767, takes 4,294,705,156 bytes,
    // which would overflow an int.
    size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    bits = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!bits) return false;
    width = w;
    height = h;
    stride = w * 4;
    return true;
}

// Created on first request and then reused. It draws straight into `bits` without a copy and stays
// owned by the bitmap, so callers must not destroy it.
cairo_surface_t* BitmapObject::surface() {
    if (!surface_ && bits) {
        surface_ = cairo_image_surface_create_for_data(bits, CAIRO_FORMAT_ARGB32, width, height, stride);
    }
    return surface_;
}

FontObject::~FontObject() {
    if (description) pango_font_description_free(description);
}

uintptr_t EnterObject(const Ref<GdiObject>& object) {
    // A full table drops only its own reference: the caller's object stays valid.
    uintptr_t h = Table().insert(Ref<KernelObject>(object));
    // The object remembers its own handle so that SelectObject and GetStockObject can give it back
    // from a pointer.
    object->handle = h;
    return h;
}

// Returns a new reference, or null for a null handle, one not in the table, or one whose object is
// not a GDI object.
Ref<GdiObject> LookupObject(const void* handle) {
    if (!handle) return Ref<GdiObject>();
    std::call_once(g_stockOnce, CreateStockObjects);
    Ref<KernelObject> r = Table().lookup(reinterpret_cast<uintptr_t>(handle));
    auto* obj = dynamic_cast<GdiObject*>(r.get());
    if (!obj) return Ref<GdiObject>();
    // Moves the single reference from `r` to the result without changing the count. It comes after
    // the cast check, so on a mismatch `r` still owns its reference and releases it.
    r.detach();
    return Ref<GdiObject>::adopt(obj);
}

// Drops only the table's reference and returns false if the handle was not there. It does not look
// at `stock`; DeleteObject does that first.
bool RemoveObject(const void* handle) {
    return static_cast<bool>(Table().remove(reinterpret_cast<uintptr_t>(handle)));
}

Ref<GdiObject> StockObject(int index) {
    std::call_once(g_stockOnce, CreateStockObjects);
    if (index < 0 || index >= kStockCount) return Ref<GdiObject>();
    return Ref<GdiObject>::share(g_stock[index]);
}

Ref<BitmapObject> DefaultBitmap() {
    std::call_once(g_stockOnce, CreateStockObjects);
    return Ref<BitmapObject>::share(g_defaultBitmap);
}

}  // namespace platform_gdi

using namespace platform_gdi;

extern "C" {

HGDIOBJ GetStockObject(int i) {
    Ref<GdiObject> obj = StockObject(i);
    return obj ? reinterpret_cast<HGDIOBJ>(obj->handle) : nullptr;
}

BOOL DeleteObject(HGDIOBJ ho) {
    Ref<GdiObject> obj = LookupObject(ho);
    // DCs and icons have deleting calls of their own, so their handles are refused here.
    if (!obj || dynamic_cast<DcObject*>(obj.get()) || dynamic_cast<IconObject*>(obj.get())) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Deleting a stock object succeeds and does nothing, which lets callers delete whatever handle
    // they hold.
    if (obj->stock) return TRUE;
    RemoveObject(ho);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ h) {
    Ref<GdiObject> obj = LookupObject(h);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Plain and extended pens share one class, so the flag decides the type, not type().
    if (auto* pen = dynamic_cast<PenObject*>(obj.get())) return pen->extended ? OBJ_EXTPEN : OBJ_PEN;
    return obj->type();
}

int GetObjectW(HANDLE h, int c, LPVOID pv) {
    Ref<GdiObject> obj = LookupObject(h);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A null buffer asks for the size needed. A buffer that is too small fails and is left
    // untouched, with no partial copy; a larger one gets just `size` bytes.
    auto copyOut = [&](const void* data, int size) -> int {
        if (!pv) return size;
        if (c < size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(pv, data, static_cast<size_t>(size));
        return size;
    };
    if (auto* bmp = dynamic_cast<BitmapObject*>(obj.get())) {
        DIBSECTION ds{};
        ds.dsBm.bmWidth = bmp->width;
        ds.dsBm.bmHeight = bmp->height;
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = static_cast<WORD>(bmp->reportedBitsPixel);
        // Monochrome rows are padded to whole 16-bit words: a width of 1 gives 2 bytes and a width
        // of 17 gives 4.
        ds.dsBm.bmWidthBytes = bmp->reportedBitsPixel == 1 ? ((bmp->width + 15) / 16) * 2 : bmp->stride;
        if (bmp->dibSection) {
            ds.dsBm.bmBits = bmp->bits;
            ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            ds.dsBmih.biWidth = bmp->width;
            // A negative height marks the rows as stored from the top down.
            ds.dsBmih.biHeight = -bmp->height;
            ds.dsBmih.biPlanes = 1;
            ds.dsBmih.biBitCount = 32;
            ds.dsBmih.biCompression = BI_RGB;
            ds.dsBmih.biSizeImage = static_cast<DWORD>(bmp->stride * bmp->height);
            // The full DIBSECTION goes only to a buffer with room for it. A smaller buffer, or a
            // null one asking for the size, gets the BITMAP answer below, even for a DIB section.
            if (pv && c >= static_cast<int>(sizeof(DIBSECTION))) return copyOut(&ds, sizeof(DIBSECTION));
        }
        return copyOut(&ds.dsBm, sizeof(BITMAP));
    }
    if (auto* pen = dynamic_cast<PenObject*>(obj.get())) {
        if (pen->extended) {
            EXTLOGPEN elp{};
            elp.elpPenStyle = pen->style;
            elp.elpWidth = static_cast<DWORD>(pen->width);
            elp.elpBrushStyle = BS_SOLID;
            elp.elpColor = pen->color;
            return copyOut(&elp, sizeof(EXTLOGPEN));
        }
        LOGPEN lp{};
        // LOGPEN keeps the width in a POINT of which only x counts; y stays zero.
        lp.lopnStyle = pen->style;
        lp.lopnWidth.x = pen->width;
        lp.lopnColor = pen->color;
        return copyOut(&lp, sizeof(LOGPEN));
    }
    if (auto* brush = dynamic_cast<BrushObject*>(obj.get())) {
        LOGBRUSH lb{};
        lb.lbStyle = brush->style;
        lb.lbColor = brush->color;
        return copyOut(&lb, sizeof(LOGBRUSH));
    }
    if (auto* font = dynamic_cast<FontObject*>(obj.get())) {
        return copyOut(&font->logFont, sizeof(LOGFONTW));
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

BOOL GdiFlush(void) { return TRUE; }

}  // extern "C"
