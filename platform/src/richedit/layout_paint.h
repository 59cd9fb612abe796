// Puts a laid-out text on a device context: glyphs in one colour, limited to a rectangle
// and kept out of some rectangles inside it (where selected text is drawn in its own colour).
#pragma once

#include <windows.h>

#include <pango/pango.h>

#include <vector>

namespace platform_richedit {

// x, y: where the layout's top-left corner lies, in the DC's logical coordinates. Runs under
// the drawing area's text lock.
void PaintLayout(HDC hdc, PangoLayout* layout, int x, int y, COLORREF colour, const RECT& clip,
                 const std::vector<RECT>& excluded);

}  // namespace platform_richedit
