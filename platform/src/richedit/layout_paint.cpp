/*
 * Draws the text on a transparent layer first and then merges that layer into the canvas of the
 * device context. The clip arrives in logical coordinates and is turned into a box of surface
 * pixels, which sizes the layer and bounds the merge. Nothing is drawn when the context, its
 * canvas or the box is missing or empty.
 */
#include "layout_paint.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>

#include "dc.h"
#include "paint.h"

namespace platform_richedit {

namespace {

using platform_gdi::Canvas;
using platform_gdi::DcObject;

// Rectangles that do not meet give one with its sides crossed, which IsEmpty reports as empty.
RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// A transparent layer for the glyphs, kept between calls (they run under the text lock).
cairo_surface_t* Layer(const RECT& box) {
    static cairo_surface_t* layer = nullptr;
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (!layer || cairo_image_surface_get_width(layer) < w || cairo_image_surface_get_height(layer) < h) {
        // Neither side ever shrinks: a 300 by 20 layer asked for 100 by 50 becomes 300 by 50.
        const int keepW = layer ? std::max(w, cairo_image_surface_get_width(layer)) : w;
        const int keepH = layer ? std::max(h, cairo_image_surface_get_height(layer)) : h;
        if (layer) cairo_surface_destroy(layer);
        layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, keepW, keepH);
        if (cairo_surface_status(layer) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(layer);
            layer = nullptr;
            return nullptr;
        }
    }
    // Cairo requires a flush before its pixels are touched directly and a dirty mark afterwards.
    cairo_surface_flush(layer);
    unsigned char* data = cairo_image_surface_get_data(layer);
    const int stride = cairo_image_surface_get_stride(layer);
    // Clears just the part in use, at four bytes a pixel; old glyphs may remain beyond it.
    for (int y = 0; y < h; ++y) std::memset(data + static_cast<size_t>(y) * stride, 0, static_cast<size_t>(w) * 4);
    cairo_surface_mark_dirty(layer);
    // Lets callers draw in surface coordinates: with box.left at 40, x 40 lands in the layer's
    // first column.
    cairo_surface_set_device_offset(layer, -box.left, -box.top);
    return layer;
}

}  // namespace

void PaintLayout(HDC hdc, PangoLayout* layout, int x, int y, COLORREF colour, const RECT& clip,
                 const std::vector<RECT>& excluded) {
    platform::Ref<DcObject> dc = platform_gdi::LookupDc(hdc);
    if (!dc) return;
    Canvas canvas;
    if (!platform_gdi::CanvasOf(*dc, canvas)) return;
    if (IsEmpty(clip)) return;
    RECT box = Intersect(platform_gdi::TransformRect(platform_gdi::LogicalToSurface(*dc), clip), canvas.clip.box());
    if (IsEmpty(box)) return;
    cairo_surface_t* layer = Layer(box);
    if (!layer) return;
    cairo_t* cr = cairo_create(layer);
    // Set before the transform, since the box is in surface pixels. It keeps drawing off the
    // uncleared part of the layer.
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_clip(cr);
    platform_gdi::ApplyTransform(cr, *dc);
    // A point in the clip alone is inside one rectangle and gets painted; a point also in an
    // excluded one is inside two and is left out. Excluded rectangles must therefore not overlap,
    // as a third would turn painting on again.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    for (const RECT& r : excluded) {
        // A part outside the clip would count once and be painted, so it is cut off.
        RECT inside = Intersect(r, clip);
        if (!IsEmpty(inside)) {
            cairo_rectangle(cr, inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top);
        }
    }
    cairo_clip(cr);
    cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_destroy(cr);
    platform_gdi::MergeLayer(canvas, layer, box, box);
}

}  // namespace platform_richedit
