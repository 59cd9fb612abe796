/*
 * Draws laid-out text by way of an offscreen layer: glyphs go onto a transparent scratch surface,
 * and the part that took ink is merged into the canvas. PaintLines first narrows the work to a
 * box, from the text's extent, the caller's clip and the canvas clip, then sets each line in turn
 * into one shared Pango layout. FillBackground paints the area behind text as an ordinary fill.
 * Lines with glyphs the fonts lack are noted on the way in a list behind a mutex, which the
 * functions at the end copy out or clear.
 */
#include "text_paint.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <platform/text_hooks.h>

#include "text_engine.h"

namespace platform_gdi {

namespace {

std::mutex& MissingLock() {
    static std::mutex lock;
    return lock;
}

std::vector<platform::gdi::MissingGlyphLine>& MissingLines() {
    static std::vector<platform::gdi::MissingGlyphLine> lines;
    return lines;
}

// Needs the layout to hold this text already, since the count is taken from it. The list stops at
// 64 entries so that it cannot grow without end; a line painted twice is listed twice.
void NoteMissingGlyphs(PangoLayout* layout, const std::string& utf8) {
    const int missing = pango_layout_get_unknown_glyphs_count(layout);
    if (missing == 0) return;
    std::lock_guard<std::mutex> hold(MissingLock());
    if (MissingLines().size() < 64) MissingLines().push_back({utf8, missing});
}

// Rectangles that do not meet come out inverted, as left 20 and right 10 for 0..10 and 20..30, so
// callers test the result with IsEmpty.
RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// One transparent surface for the glyphs of a drawing call, kept between calls (text runs
// under the text lock, so one is enough) and cleared over the box only.
cairo_surface_t* ScratchLayer(const RECT& box) {
    static cairo_surface_t* scratch = nullptr;
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (!scratch || cairo_image_surface_get_width(scratch) < w || cairo_image_surface_get_height(scratch) < h) {
        // Each side grows on its own and does not shrink: after 300x20, a 100x50 box gives 300x50.
        int keepW = scratch ? std::max(w, cairo_image_surface_get_width(scratch)) : w;
        int keepH = scratch ? std::max(h, cairo_image_surface_get_height(scratch)) : h;
        if (scratch) cairo_surface_destroy(scratch);
        scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, keepW, keepH);
        // Cairo reports failure through the surface's status, not a null pointer. Resetting the
        // static lets the next call try again.
        if (cairo_surface_status(scratch) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(scratch);
            scratch = nullptr;
            return nullptr;
        }
    }
    // Cairo must finish its own drawing before the bytes are touched directly, and be told
    // afterwards that they changed.
    cairo_surface_flush(scratch);
    unsigned char* data = cairo_image_surface_get_data(scratch);
    const int stride = cairo_image_surface_get_stride(scratch);
    for (int y = 0; y < h; ++y) std::memset(data + static_cast<size_t>(y) * stride, 0, static_cast<size_t>(w) * 4);
    cairo_surface_mark_dirty(scratch);
    // Surface coordinates keep working on the small layer: with box.left 120, x 125 lands in
    // column 5.
    cairo_surface_set_device_offset(scratch, -box.left, -box.top);
    return scratch;
}

}  // namespace

void PaintLines(const DcObject& dc, const Canvas& canvas, PangoLayout* scratch, FontObject& font,
                const std::vector<PlacedLine>& lines, const RECT* clip, const RECT& extent) {
    if (lines.empty()) return;
    // Glyphs may reach past their advance (italics, accents): leave them room.
    const LONG margin = Metrics(font).height;
    RECT logical{extent.left - margin, extent.top - margin, extent.right + margin, extent.bottom + margin};
    if (clip) logical = Intersect(logical, *clip);
    if (IsEmpty(logical)) return;
    RECT box = Intersect(TransformRect(LogicalToSurface(dc), logical), canvas.clip.box());
    if (IsEmpty(box)) return;

    cairo_surface_t* layer = ScratchLayer(box);
    if (!layer) return;
    cairo_t* cr = cairo_create(layer);
    // The layer can be larger than the box, and only the box was cleared. This rectangle is in
    // surface coordinates, so it comes before ApplyTransform; the caller's clip is logical and
    // comes after.
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_clip(cr);
    ApplyTransform(cr, dc);
    if (clip) {
        cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
        cairo_clip(cr);
    }
    const COLORREF c = dc.state.textColor;
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    // Where ink landed: only that part of the layer is merged.
    double inkLeft = 1e9, inkTop = 1e9, inkRight = -1e9, inkBottom = -1e9;
    for (const PlacedLine& placed : lines) {
        if (placed.line->utf8.empty()) continue;
        // The layout is shared, so each line replaces the text of the one before; the layout line
        // fetched below is good only until the next call.
        SetLayoutText(scratch, font, placed.line->utf8, placed.line->underlineByte, placed.line->underlineLength);
        NoteMissingGlyphs(scratch, placed.line->utf8);
        PangoLayoutLine* line = pango_layout_get_line_readonly(scratch, 0);
        if (!line) continue;
        cairo_move_to(cr, placed.x, placed.baseline);
        pango_cairo_show_layout_line(cr, line);
        PangoRectangle ink;
        pango_layout_line_get_pixel_extents(line, &ink, nullptr);
        // All four corners are mapped because a rotation can make any of them the outermost. Ink
        // is relative to the pen: x 10, baseline 30 and ink (-1, -12, 50, 15) span 9..59 by
        // 18..33.
        double corners[4][2] = {{double(placed.x + ink.x), double(placed.baseline + ink.y)},
                                {double(placed.x + ink.x + ink.width), double(placed.baseline + ink.y)},
                                {double(placed.x + ink.x), double(placed.baseline + ink.y + ink.height)},
                                {double(placed.x + ink.x + ink.width), double(placed.baseline + ink.y + ink.height)}};
        for (auto& c : corners) {
            cairo_user_to_device(cr, &c[0], &c[1]);
            inkLeft = std::min(inkLeft, c[0]);
            inkTop = std::min(inkTop, c[1]);
            inkRight = std::max(inkRight, c[0]);
            inkBottom = std::max(inkBottom, c[1]);
        }
    }
    cairo_destroy(cr);
    // The context's matrix maps to surface coordinates; one pixel more covers rounding.
    RECT inkBox{static_cast<LONG>(std::floor(inkLeft)) - 1, static_cast<LONG>(std::floor(inkTop)) - 1,
                static_cast<LONG>(std::ceil(inkRight)) + 1, static_cast<LONG>(std::ceil(inkBottom)) + 1};
    // With no ink the bounds keep their start values, left far beyond right, and the box comes out
    // empty.
    inkBox = Intersect(inkBox, box);
    if (!IsEmpty(inkBox)) MergeLayer(canvas, layer, box, inkBox);
}

void FillBackground(const DcObject& dc, const Canvas& canvas, const RECT& area, const RECT* clip) {
    RECT r = clip ? Intersect(area, *clip) : area;
    if (IsEmpty(r)) return;
    int dx, dy;
    if (!IsIntegerTranslation(LogicalToSurface(dc), &dx, &dy)) return;
    BrushObject brush;
    brush.color = dc.state.bkColor;
    FillArea(dc, canvas, Region(RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}), brush);
}

}  // namespace platform_gdi

namespace platform {
namespace gdi {

// Returns a copy made under the lock, so the caller can read it while painting goes on.
std::vector<MissingGlyphLine> MissingGlyphLines() {
    std::lock_guard<std::mutex> hold(platform_gdi::MissingLock());
    return platform_gdi::MissingLines();
}

void ResetMissingGlyphLines() {
    std::lock_guard<std::mutex> hold(platform_gdi::MissingLock());
    platform_gdi::MissingLines().clear();
}

}  // namespace gdi
}  // namespace platform
