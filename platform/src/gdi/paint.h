// Writing pixels the way classic GDI does on a 32-bit surface: shape and text output sets the
// colour of the pixels it covers and leaves their alpha byte at 0.
#pragma once

#include <windows.h>

#include <cairo.h>

#include "dc.h"

namespace platform_gdi {

// A coverage mask over a box of the surface, drawn with cairo in surface coordinates.
class Mask {
public:
    // box in surface coordinates; antialias CAIRO_ANTIALIAS_NONE for GDI shapes.
    Mask(const RECT& box, cairo_antialias_t antialias);
    ~Mask();
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;

    bool valid() const { return cr_ != nullptr; }
    cairo_t* cr() const { return cr_; }
    const RECT& box() const { return box_; }
    // Coverage 0-255 at a surface position inside the box; inline, as fills ask for every pixel.
    uint8_t at(int x, int y) const { return coverageRow(y)[x - box_.left]; }
    // The coverage of row y (surface coordinates, inside the box), starting at the box's left.
    const uint8_t* coverageRow(int y) const { return data_ + static_cast<size_t>(y - box_.top) * stride_; }
    void flush();

private:
    RECT box_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    uint8_t* data_ = nullptr;
    int stride_ = 0;
};

// The surface pixel GDI writes for a colour: no alpha.
inline uint32_t GdiPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Calls fn(y, x1, x2) for every span of the region inside the canvas clip.
template <class Fn>
void ForEachSpan(const Canvas& canvas, const Region& area, Fn fn) {
    Region r = area;
    r.intersect(canvas.clip);
    int n = 0;
    const pixman_box32_t* boxes = r.boxes(&n);
    for (int i = 0; i < n; ++i) {
        for (int y = boxes[i].y1; y < boxes[i].y2; ++y) fn(y, boxes[i].x1, boxes[i].x2);
    }
}

// Fills an area (surface coordinates) with a brush; nothing for the null brush.
void FillArea(const DcObject& dc, const Canvas& canvas, const Region& area, const BrushObject& brush);
// Fills the covered pixels of a mask with a brush, or with a plain colour.
void FillMask(const DcObject& dc, const Canvas& canvas, const Mask& mask, const BrushObject& brush);
void FillMaskColour(const Canvas& canvas, const Mask& mask, COLORREF colour);
// Puts a premultiplied colour layer (text) on the surface: colour mixes by the layer's
// alpha, and every pixel the layer touches ends with alpha 0.
// `box` is where the layer lies on the surface; only `area` (inside it) is merged.
void MergeLayer(const Canvas& canvas, cairo_surface_t* layer, const RECT& box, const RECT& area);

// Applies the logical-to-surface transform of the DC to a cairo context.
void ApplyTransform(cairo_t* cr, const DcObject& dc);

}  // namespace platform_gdi
