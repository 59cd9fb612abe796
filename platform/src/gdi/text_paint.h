// Putting laid-out lines of text on a surface.
#pragma once

#include <windows.h>

#include <pango/pango.h>

#include <vector>

#include "paint.h"
#include "text_lines.h"

namespace platform_gdi {

struct PlacedLine {
    const TextLine* line;
    int x;         // logical left edge
    int baseline;  // logical baseline
};

// Draws the lines in the DC's text colour, clipped to `clip` (logical) when given. `extent`
// (logical) bounds the text.
void PaintLines(const DcObject& dc, const Canvas& canvas, PangoLayout* scratch, FontObject& font,
                const std::vector<PlacedLine>& lines, const RECT* clip, const RECT& extent);

// Fills a logical rectangle with the DC's background colour (opaque background mode, opaque
// ExtTextOut rectangles), limited to `clip` when given.
void FillBackground(const DcObject& dc, const Canvas& canvas, const RECT& area, const RECT* clip);

}  // namespace platform_gdi
