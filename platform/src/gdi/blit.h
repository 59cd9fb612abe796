// Copying pixels between surfaces: raster operations, stretching and blending.
#pragma once

#include <windows.h>

#include <cairo.h>

#include "dc.h"

namespace platform_gdi {

// A source of pixels for a blit: a DC's canvas and where logical (0, 0) lies on it.
struct BlitSource {
    Canvas canvas;
    int dx = 0;
    int dy = 0;
};

// The source side of a blit; false (with the last error set) when the DC has no pixels or
// its transform is not a translation.
bool SourceOf(const DcObject& dc, BlitSource& source);

// Maps the logical destination rectangle (x, y, w, h; negative sizes mirror) of `dst` onto
// the source rectangle and paints it with cairo: `op` CAIRO_OPERATOR_SOURCE copies,
// CAIRO_OPERATOR_OVER blends premultiplied pixels. `alpha` is the constant alpha 0-255.
void CairoBlit(const DcObject& dst, const Canvas& canvas, double x, double y, double w, double h,
               cairo_surface_t* source, double sx, double sy, double sw, double sh, cairo_operator_t op, int alpha,
               cairo_filter_t filter);

// A cairo surface over a canvas's pixels (to be destroyed by the caller).
cairo_surface_t* CanvasSurface(const Canvas& canvas);

}  // namespace platform_gdi
