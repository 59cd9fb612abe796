// Internal to the platform layer: how the window area gets device contexts from the drawing
// area. A window's DC (GetDC, GetWindowDC, BeginPaint) is a DC over the window's backing
// store, which the window area owns; the drawing area never sees windows.
//
//   HDC dc = platform::CreateSurfaceDc(surface, clientOrigin, updateRegionOrNull);
//   ... the program draws ...
//   DeleteDC(dc);   // from ReleaseDC / EndPaint
//
// The screen DC (GetDC(NULL)) is CreateDCW(L"DISPLAY", ...): it measures text and reports the
// screen's capabilities; drawing on it changes nothing.
#ifndef HARLUNE_PLATFORM_GDI_SURFACE_H
#define HARLUNE_PLATFORM_GDI_SURFACE_H

#include <windows.h>

namespace platform {

// 32-bit pixels, blue, green, red, alpha in memory order, rows top to bottom.
struct GdiSurface {
    void* bits;
    int width;
    int height;
    int stride;  // bytes from one row to the next, at least width * 4
};

// A DC drawing into the caller's surface. Device (0, 0) lies at `origin` of the surface (a
// window's client-area corner). `visible`, in device coordinates, limits what the DC may
// touch (a window's client area or its update region); null means the whole surface. The
// region is copied. The caller keeps the pixels alive until the DC is deleted. Returns null
// with ERROR_INVALID_PARAMETER for a surface without pixels or with a short stride.
HDC CreateSurfaceDc(const GdiSurface& surface, POINT origin, HRGN visible);

// Points an existing surface DC at new pixels (the backing store was re-allocated), keeping
// its state. FALSE when the DC is not a surface DC or the surface is invalid.
BOOL RetargetSurfaceDc(HDC dc, const GdiSurface& surface, POINT origin, HRGN visible);

// The screen the display DC reports (HORZRES, VERTRES); 1920 x 1080 until set.
void SetDisplaySize(int width, int height);

// Makes an icon shared, as the system's stock icons are: DestroyIcon then leaves it alone.
void MarkIconShared(HICON icon);

}  // namespace platform

#endif
