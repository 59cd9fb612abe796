// Device contexts: the selected objects, the attributes that SaveDC keeps, and the pixels a
// DC draws into (the selected bitmap of a memory DC, or a caller's surface).
#pragma once

#include <windows.h>

#include <cairo.h>

#include <vector>

#include "gdi_objects.h"

namespace platform_gdi {

struct DcState {
    Ref<BitmapObject> bitmap;
    Ref<PenObject> pen;
    Ref<BrushObject> brush;
    Ref<FontObject> font;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int stretchMode = BLACKONWHITE;
    int graphicsMode = GM_COMPATIBLE;
    POINT viewportOrg{0, 0};
    POINT brushOrg{0, 0};
    POINT currentPos{0, 0};
    XFORM xform{1, 0, 0, 1, 0, 0};
    // The application's clip, in device coordinates; none means the whole surface.
    bool hasClip = false;
    Region clip;
};

class DcObject : public GdiObject {
public:
    enum class Kind { Memory, Display, Surface };

    explicit DcObject(Kind kind) : GdiObject(kind == Kind::Memory ? OBJ_MEMDC : OBJ_DC), kind(kind) {}

    Kind kind;
    DcState state;
    std::vector<DcState> saved;

    // Surface DCs: the caller's pixels, where device (0, 0) lies in them, and the part of
    // the surface the DC may touch (in device coordinates).
    uint8_t* surfaceBits = nullptr;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int surfaceStride = 0;
    POINT surfaceOrigin{0, 0};
    bool hasVisible = false;
    Region visible;
};

// The pixels an operation draws into, in surface coordinates, with the effective clip.
struct Canvas {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    // Surface position of device (0, 0).
    int originX = 0;
    int originY = 0;
    // Bounds, visible part and application clip together, in surface coordinates.
    Region clip;

    bool drawable() const { return bits && width > 0 && height > 0 && !clip.isEmpty(); }
    uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * stride); }
};

// Fills the canvas of a DC; false when the DC has no pixels (the display DC, the default
// bitmap) or nothing of it is visible.
bool CanvasOf(const DcObject& dc, Canvas& canvas);

// Logical to surface coordinates: world transform, viewport origin, surface origin.
cairo_matrix_t LogicalToSurface(const DcObject& dc);
// Logical to device coordinates (no surface origin).
cairo_matrix_t LogicalToDevice(const DcObject& dc);
bool IsIntegerTranslation(const cairo_matrix_t& m, int* dx, int* dy);
// The device-space bounding box of a logical rectangle, rounded outwards.
RECT TransformRect(const cairo_matrix_t& m, const RECT& r);

// Looks a DC up; sets ERROR_INVALID_HANDLE and returns null when it is not one.
Ref<DcObject> LookupDc(HDC hdc);

}  // namespace platform_gdi
