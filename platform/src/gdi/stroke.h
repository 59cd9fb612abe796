// Pen strokes: one-pixel cosmetic lines stepped pixel by pixel with the pen's dash pattern,
// wider or transformed lines rasterised by cairo without antialiasing.
#pragma once

#include <windows.h>

#include <vector>

#include "paint.h"

namespace platform_gdi {

// The on/off run lengths of a pen's style in pixels; empty for a solid pen.
std::vector<double> DashPattern(const PenObject& pen);

// Strokes the polyline (logical coordinates) with the DC's pen; with closed, the last point
// joins the first. The end point of the last segment is not drawn, as with LineTo.
void StrokePolyline(const DcObject& dc, const Canvas& canvas, const POINT* points, int count, bool closed);

// Sets the pen's width, caps, joins and dashes on a cairo context (lines through pixel
// centres are expected).
void ApplyPen(cairo_t* cr, const PenObject& pen);

}  // namespace platform_gdi
