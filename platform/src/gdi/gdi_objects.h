// The objects behind GDI handles and the table that issues those handles.
//
// GDI handles come from an ObjectTable of their own (not the kernel's handle table): they are
// closed with DeleteObject/DeleteDC rather than CloseHandle, and a value is never issued
// again, so a handle used after DeleteObject resolves to nothing instead of to a newer
// object. An object lives on while a device context (or a saved DC state) still holds it.
#pragma once

#include <windows.h>

#include <platform/kernel_object.h>

#include <cstdint>
#include <vector>

#include "region.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoFontDescription PangoFontDescription;

namespace platform_gdi {

using platform::KernelObject;
using platform::Ref;
using platform::makeRef;

class GdiObject : public KernelObject {
public:
    explicit GdiObject(DWORD type) : type_(type) {}
    DWORD type() const { return type_; }

    uintptr_t handle = 0;
    bool stock = false;

private:
    DWORD type_;
};

class BitmapObject : public GdiObject {
public:
    BitmapObject() : GdiObject(OBJ_BITMAP) {}
    ~BitmapObject() override;

    // Allocates zeroed pixels; false when the size is refused or memory runs out.
    bool allocate(int width, int height);
    // A cairo view of the pixels, made on first use and kept.
    cairo_surface_t* surface();

    int width = 0;
    int height = 0;
    int stride = 0;
    // What GetObject reports: 32 for DIB sections and colour bitmaps, 1 for monochrome ones
    // (kept as 32-bit black and white internally).
    int reportedBitsPixel = 32;
    bool dibSection = false;
    uint8_t* bits = nullptr;

private:
    cairo_surface_t* surface_ = nullptr;
};

class PenObject : public GdiObject {
public:
    PenObject() : GdiObject(OBJ_PEN) {}
    DWORD style = PS_SOLID;  // the whole style word, type, caps and joins included
    int width = 1;
    COLORREF color = 0;
    bool extended = false;
    std::vector<DWORD> userStyle;

    int dashStyle() const { return static_cast<int>(style & PS_STYLE_MASK); }
    bool isNull() const { return dashStyle() == PS_NULL; }
    bool geometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC; }
};

class BrushObject : public GdiObject {
public:
    BrushObject() : GdiObject(OBJ_BRUSH) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    Ref<BitmapObject> pattern;

    bool isNull() const { return style == BS_NULL; }
};

struct FontMetrics {
    int ascent = 0;
    int descent = 0;
    int height = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

class FontObject : public GdiObject {
public:
    FontObject() : GdiObject(OBJ_FONT) {}
    ~FontObject() override;

    LOGFONTW logFont{};
    // Built on first use under the text engine's lock.
    PangoFontDescription* description = nullptr;
    bool metricsKnown = false;
    FontMetrics metrics;
};

class RegionObject : public GdiObject {
public:
    RegionObject() : GdiObject(OBJ_REGION) {}
    Region region;
};

class IconObject : public GdiObject {
public:
    IconObject() : GdiObject(0) {}
    BOOL isIcon = TRUE;
    bool shared = false;  // a stock icon: never destroyed
    DWORD hotX = 0;
    DWORD hotY = 0;
    Ref<BitmapObject> color;
    Ref<BitmapObject> mask;
};

class DcObject;

// Enters an object into the GDI table, which takes a reference of its own; returns its
// handle, 0 when the table is full.
uintptr_t EnterObject(const Ref<GdiObject>& object);
Ref<GdiObject> LookupObject(const void* handle);
template <class T>
Ref<T> LookupAs(const void* handle) {
    Ref<GdiObject> r = LookupObject(handle);
    T* t = dynamic_cast<T*>(r.get());
    if (!t) return Ref<T>();
    r.detach();
    return Ref<T>::adopt(t);
}
// Removes a handle from the table; the object lives on while referenced.
bool RemoveObject(const void* handle);

// Stock objects, created on first use and never deleted.
Ref<GdiObject> StockObject(int index);
Ref<BitmapObject> DefaultBitmap();

template <class H>
H HandleOf(GdiObject* object) {
    return reinterpret_cast<H>(object ? object->handle : 0);
}

// Enters a new object; null with ERROR_NOT_ENOUGH_MEMORY when the table is full.
template <class H>
H EnterNew(const Ref<GdiObject>& object) {
    uintptr_t h = EnterObject(object);
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return reinterpret_cast<H>(h);
}

}  // namespace platform_gdi
