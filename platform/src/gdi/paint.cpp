/*
 * Writes brush colours, patterns and text layers to a 32-bit canvas, one horizontal span at a
 * time. The fills and the layer merge hand their area to ForEachSpan, which cuts it to the canvas
 * clip, so the pixel loops need no clip test. A shape is first drawn with cairo into a Mask and
 * flushed, and then the mask fills read its coverage bytes. Masks and layers cover only a box of
 * the surface, so the box's left and top are subtracted to index them.
 */
#include "paint.h"

#include <algorithm>

namespace platform_gdi {

namespace {

// The largest product, 255 * 255 = 65025, gives 65153, then (65153 + 254) >> 8 = 255, so full
// coverage loses nothing.
inline uint32_t Div255(uint32_t v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// A pattern brush's colour at a surface position: the bitmap repeats from the brush origin.
inline uint32_t PatternPixel(const BitmapObject& bmp, int x, int y) {
    // The remainder takes the sign of x, so positions left of or above the origin need the size
    // added: -1 in a bitmap 8 wide becomes column 7.
    int px = x % bmp.width;
    int py = y % bmp.height;
    if (px < 0) px += bmp.width;
    if (py < 0) py += bmp.height;
    return reinterpret_cast<const uint32_t*>(bmp.bits + static_cast<size_t>(py) * bmp.stride)[px] & 0x00FFFFFFu;
}

}  // namespace

// An empty box or a failed surface leaves cr_ null, which valid() reports; callers must test it
// before drawing or reading coverage.
Mask::Mask(const RECT& box, cairo_antialias_t antialias) : box_(box) {
    int w = box.right - box.left;
    int h = box.bottom - box.top;
    if (w <= 0 || h <= 0) return;
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    // On failure cairo returns a surface in an error state, not null, so the status has to be
    // asked for.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        return;
    }
    // Lets drawing use surface coordinates: with box.left at 100, x = 100 lands in column 0 of the
    // mask.
    cairo_surface_set_device_offset(surface_, -box.left, -box.top);
    cr_ = cairo_create(surface_);
    cairo_set_antialias(cr_, antialias);
    data_ = cairo_image_surface_get_data(surface_);
    stride_ = cairo_image_surface_get_stride(surface_);
}

Mask::~Mask() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

// Needed after drawing and before coverage is read through data_, as cairo may still hold pending
// output.
void Mask::flush() {
    if (surface_) cairo_surface_flush(surface_);
}

void FillArea(const DcObject& dc, const Canvas& canvas, const Region& area, const BrushObject& brush) {
    if (brush.isNull()) return;
    if (brush.style == BS_PATTERN && brush.pattern && brush.pattern->bits) {
        const BitmapObject& bmp = *brush.pattern;
        // Moves the brush origin to surface coordinates. With brushOrg.x 3 and originX 10, surface
        // column 13 shows the bitmap's column 0.
        int ox = dc.state.brushOrg.x + canvas.originX;
        int oy = dc.state.brushOrg.y + canvas.originY;
        ForEachSpan(canvas, area, [&](int y, int x1, int x2) {
            uint32_t* row = canvas.row(y);
            for (int x = x1; x < x2; ++x) row[x] = PatternPixel(bmp, x - ox, y - oy);
        });
        return;
    }
    // A pattern brush without pixels also ends up here and fills with its plain colour.
    const uint32_t pixel = GdiPixel(brush.color);
    ForEachSpan(canvas, area, [&](int y, int x1, int x2) { std::fill(canvas.row(y) + x1, canvas.row(y) + x2, pixel); });
}

void FillMask(const DcObject& dc, const Canvas& canvas, const Mask& mask, const BrushObject& brush) {
    if (brush.isNull() || !mask.valid()) return;
    const bool pattern = brush.style == BS_PATTERN && brush.pattern && brush.pattern->bits;
    const uint32_t pixel = GdiPixel(brush.color);
    int ox = dc.state.brushOrg.x + canvas.originX;
    int oy = dc.state.brushOrg.y + canvas.originY;
    ForEachSpan(canvas, Region(mask.box()), [&](int y, int x1, int x2) {
        uint32_t* row = canvas.row(y);
        const uint8_t* covered = mask.coverageRow(y);
        const int left = mask.box().left;
        if (!pattern) {
            // Any coverage above 0 sets the full colour, with no blending at edges. Uncovered
            // pixels are written back unchanged.
            for (int x = x1; x < x2; ++x) row[x] = covered[x - left] ? pixel : row[x];
            return;
        }
        for (int x = x1; x < x2; ++x) {
            if (covered[x - left]) row[x] = PatternPixel(*brush.pattern, x - ox, y - oy);
        }
    });
}

void FillMaskColour(const Canvas& canvas, const Mask& mask, COLORREF colour) {
    if (!mask.valid()) return;
    const uint32_t pixel = GdiPixel(colour);
    ForEachSpan(canvas, Region(mask.box()), [&](int y, int x1, int x2) {
        uint32_t* row = canvas.row(y);
        const uint8_t* covered = mask.coverageRow(y);
        const int left = mask.box().left;
        for (int x = x1; x < x2; ++x) row[x] = covered[x - left] ? pixel : row[x];
    });
}

// The layer must be a cairo image surface of 32-bit pixels, and area must lie inside box, since
// src is indexed without a check.
void MergeLayer(const Canvas& canvas, cairo_surface_t* layer, const RECT& box, const RECT& area) {
    cairo_surface_flush(layer);
    const uint8_t* data = cairo_image_surface_get_data(layer);
    const int stride = cairo_image_surface_get_stride(layer);
    ForEachSpan(canvas, Region(area), [&](int y, int x1, int x2) {
        uint32_t* row = canvas.row(y);
        const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y - box.top) * stride);
        for (int x = x1; x < x2; ++x) {
            uint32_t s = src[x - box.left];
            uint32_t a = s >> 24;
            // Untouched pixels keep their alpha byte as well as their colour.
            if (!a) continue;
            if (a == 255) {  // covers what was there
                row[x] = s & 0xFFFFFF;
                continue;
            }
            uint32_t d = row[x];
            uint32_t inv = 255 - a;
            // The layer's colour already includes its alpha, so only the destination is scaled:
            // red 100 at alpha 128 over 200 gives 100 + 100 = 200.
            uint32_t r = std::min<uint32_t>(255, ((s >> 16) & 0xFF) + Div255(((d >> 16) & 0xFF) * inv));
            uint32_t g = std::min<uint32_t>(255, ((s >> 8) & 0xFF) + Div255(((d >> 8) & 0xFF) * inv));
            uint32_t b = std::min<uint32_t>(255, (s & 0xFF) + Div255((d & 0xFF) * inv));
            row[x] = (r << 16) | (g << 8) | b;
        }
    });
}

void ApplyTransform(cairo_t* cr, const DcObject& dc) {
    // The matrix replaces whatever transform the context had; a mask's device offset is separate
    // and still applies.
    cairo_matrix_t m = LogicalToSurface(dc);
    cairo_set_matrix(cr, &m);
}

}  // namespace platform_gdi
