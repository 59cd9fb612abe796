// BitBlt, PatBlt and StretchBlt. Raster operations work bitwise on all 32 bits of a pixel,
// so every one but SRCCOPY also changes the alpha byte.
#include "blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "paint.h"

namespace platform_gdi {

bool SourceOf(const DcObject& dc, BlitSource& source) {
    // CanvasOf fills in the pixels before it reports whether the canvas is drawable. Reading needs
    // no drawable clip, so a false result is accepted as long as the bits are set.
    if (!CanvasOf(dc, source.canvas) && !source.canvas.bits) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if (!IsIntegerTranslation(LogicalToSurface(dc), &source.dx, &source.dy)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

// cairo borrows the pixels and does not copy them: they must outlive the surface, and destroying
// the surface leaves them in place.
cairo_surface_t* CanvasSurface(const Canvas& canvas) {
    return cairo_image_surface_create_for_data(canvas.bits, CAIRO_FORMAT_ARGB32, canvas.width, canvas.height,
                                               canvas.stride);
}

void CairoBlit(const DcObject& dst, const Canvas& canvas, double x, double y, double w, double h,
               cairo_surface_t* source, double sx, double sy, double sw, double sh, cairo_operator_t op, int alpha,
               cairo_filter_t filter) {
    // Returns before the divisions by w and h below.
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return;
    // Source pixel for a destination point: u = sx + (x' - x) * sw / w, mirrored when the
    // two widths differ in sign.
    cairo_matrix_t toSource;
    // With x = 10, w = 20, sx = 0 and sw = 10 the scale is 0.5 and the offset -5, so destination
    // 10 maps to source 0 and destination 30 to source 10.
    cairo_matrix_init(&toSource, sw / w, 0, 0, sh / h, sx - x * sw / w, sy - y * sh / h);

    cairo_surface_t* target = CanvasSurface(canvas);
    cairo_t* cr = cairo_create(target);
    int n = 0;
    // The clip boxes are in surface coordinates, so they are applied before ApplyTransform changes
    // the coordinate system. They go into one path because a cairo_clip for each box would
    // intersect them instead of joining them.
    const pixman_box32_t* boxes = canvas.clip.boxes(&n);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle(cr, boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1);
    }
    cairo_clip(cr);
    ApplyTransform(cr, dst);
    // A negative size extends left or up from (x, y), so the rectangle is normalised here, while
    // toSource keeps the sign and does the mirroring.
    cairo_rectangle(cr, std::min(x, x + w), std::min(y, y + h), std::fabs(w), std::fabs(h));
    cairo_clip(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    cairo_pattern_set_matrix(pattern, &toSource);
    cairo_pattern_set_filter(pattern, filter);
    // Nearest samples stay inside the source rectangle; smoothing needs its edges repeated.
    cairo_pattern_set_extend(pattern, filter == CAIRO_FILTER_NEAREST ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    // cairo ties the pattern to the transform in force at this call, so ApplyTransform has to come
    // first.
    cairo_set_source(cr, pattern);
    cairo_set_operator(cr, op);
    if (alpha >= 255) {
        cairo_paint(cr);
    } else {
        cairo_paint_with_alpha(cr, alpha / 255.0);
    }
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    // Completes cairo's pending drawing before other code touches the pixels directly.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
}

}  // namespace platform_gdi

using namespace platform_gdi;

namespace {

// The brush pixel for a surface position. The brush origin is in device coordinates, hence the
// subtraction of the canvas origin as well. A missing or null brush counts as 0.
uint32_t PatternAt(const DcObject& dc, const Canvas& canvas, int x, int y) {
    const BrushObject* brush = dc.state.brush.get();
    if (!brush || brush->isNull()) return 0;
    if (brush->style == BS_PATTERN && brush->pattern && brush->pattern->bits) {
        const BitmapObject& bmp = *brush->pattern;
        int px = (x - dc.state.brushOrg.x - canvas.originX) % bmp.width;
        int py = (y - dc.state.brushOrg.y - canvas.originY) % bmp.height;
        // The remainder keeps the sign of the dividend: -3 % 8 is -3, which becomes column 5.
        if (px < 0) px += bmp.width;
        if (py < 0) py += bmp.height;
        return reinterpret_cast<const uint32_t*>(bmp.bits + static_cast<size_t>(py) * bmp.stride)[px] & 0xFFFFFFu;
    }
    return GdiPixel(brush->color);
}

// The ternary raster operation: bit i of the code's table is the result for pattern, source
// and destination bits (i = P * 4 + S * 2 + D).
inline uint32_t Rop3(uint8_t table, uint32_t p, uint32_t s, uint32_t d) {
    // Each set bit of the table adds the pixels' bits where P, S and D have exactly that
    // combination. SRCCOPY's table 0xCC has bits 2, 3, 6 and 7 set, the four cases with S = 1, so
    // the result is s.
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(table & (1u << i))) continue;
        result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return result;
}

// The source matters if the table entries for S = 1 differ from those for S = 0; the shift by 2
// lines them up. 0xCC compares 0x33 with 0 and uses the source, while 0xF0 compares 0x30 with 0x30
// and does not.
bool UsesSource(DWORD rop) {
    uint8_t t = static_cast<uint8_t>(rop >> 16);
    return ((t >> 2) & 0x33) != (t & 0x33);
}

// The same test for the pattern: entries for P = 1 are the high nibble, those for P = 0 the low
// one.
bool UsesPattern(DWORD rop) {
    uint8_t t = static_cast<uint8_t>(rop >> 16);
    return ((t >> 4) & 0x0F) != (t & 0x0F);
}

// Applies a raster operation over a destination rectangle in surface coordinates; the source,
// when used, starts at (sx, sy) of `src` and pixels outside it are left alone.
void ApplyRop(const DcObject& dc, const Canvas& canvas, const RECT& dest, const Canvas* src, int sx, int sy,
              DWORD rop) {
    const uint8_t table = static_cast<uint8_t>(rop >> 16);
    const bool needSource = src && UsesSource(rop);
    // Source and destination may be the same pixels: read the source from a copy.
    std::vector<uint32_t> copy;
    const int w = dest.right - dest.left;
    const int h = dest.bottom - dest.top;
    // Comparing the pixel pointers also catches two different DCs on the same bitmap. Without the
    // copy, a shifted blit would read pixels it had already overwritten.
    if (needSource && src->bits == canvas.bits) {
        copy.assign(static_cast<size_t>(w) * h, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int px = sx + x, py = sy + y;
                // Positions outside the source stay 0 in the copy; the loops below skip the same
                // positions, so that 0 is not drawn.
                if (px >= 0 && py >= 0 && px < src->width && py < src->height) copy[y * w + x] = src->row(py)[px];
            }
        }
    }
    ForEachSpan(canvas, Region(dest), [&](int y, int x1, int x2) {
        uint32_t* row = canvas.row(y);
        int py = sy + (y - dest.top);
        if (needSource && (py < 0 || py >= src->height)) return;
        if (rop == SRCCOPY && needSource) {
            // Limits the span to columns that have a source pixel. With dest.left = 10, sx = -3
            // and a source 20 wide, columns 13 to 32 are copied.
            int from = std::max(x1, dest.left - sx);
            int to = std::min(x2, dest.left - sx + src->width);
            if (from >= to) return;
            const uint32_t* in = copy.empty() ? src->row(py) + sx + (from - dest.left)
                                              : copy.data() + (y - dest.top) * w + (from - dest.left);
            std::memmove(row + from, in, static_cast<size_t>(to - from) * 4);
            return;
        }
        for (int x = x1; x < x2; ++x) {
            uint32_t s = 0;
            if (needSource) {
                int px = sx + (x - dest.left);
                if (px < 0 || px >= src->width) continue;
                s = copy.empty() ? src->row(py)[px] : copy[(y - dest.top) * w + (x - dest.left)];
            }
            uint32_t p = UsesPattern(rop) ? PatternAt(dc, canvas, x, y) : 0;
            row[x] = Rop3(table, p, s, row[x]);
        }
    });
}

// Converts to surface coordinates, or fails when the transform is more than a whole-pixel shift,
// since ApplyRop works pixel for pixel.
bool DestRect(const DcObject& dc, int x, int y, int cx, int cy, RECT& out) {
    int dx, dy;
    if (!IsIntegerTranslation(LogicalToSurface(dc), &dx, &dy)) return false;
    out = RECT{x + dx, y + dy, x + dx + cx, y + dy + cy};
    return true;
}

}  // namespace

extern "C" {

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    Ref<DcObject> dst = LookupDc(hdc);
    if (!dst) return FALSE;
    // These flags are not part of the operation and would defeat the comparisons with SRCCOPY.
    rop &= ~(NOMIRRORBITMAP | CAPTUREBLT);
    Ref<DcObject> src;
    BlitSource source;
    // hdcSrc is looked at only when the operation reads a source, so it may be null for the
    // others.
    if (UsesSource(rop)) {
        src = LookupDc(hdcSrc);
        if (!src || !SourceOf(*src, source)) return FALSE;
    }
    if (cx <= 0 || cy <= 0) return TRUE;
    Canvas canvas;
    if (!CanvasOf(*dst, canvas)) return TRUE;
    RECT dest;
    if (!DestRect(*dst, x, y, cx, cy, dest)) {
        // Under a scaling, rotating or fractional transform only a plain copy can go through
        // cairo. SRCCOPY uses a source, so `source` has been filled in by this point.
        if (rop != SRCCOPY) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        cairo_surface_t* s = CanvasSurface(source.canvas);
        CairoBlit(*dst, canvas, x, y, cx, cy, s, x1 + source.dx, y1 + source.dy, cx, cy, CAIRO_OPERATOR_SOURCE, 255,
                  CAIRO_FILTER_NEAREST);
        cairo_surface_destroy(s);
        return TRUE;
    }
    ApplyRop(*dst, canvas, dest, src ? &source.canvas : nullptr, x1 + source.dx, y1 + source.dy, rop);
    return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if (UsesSource(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A negative width extends to the left: x = 10, w = -4 becomes x = 6, w = 4.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    Canvas canvas;
    if (w == 0 || h == 0 || !CanvasOf(*dc, canvas)) return TRUE;
    RECT dest;
    if (!DestRect(*dc, x, y, w, h, dest)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    ApplyRop(*dc, canvas, dest, nullptr, 0, 0, rop);
    return TRUE;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
    if (wDest == wSrc && hDest == hSrc && wDest > 0 && hDest > 0) {
        return BitBlt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, rop);
    }
    Ref<DcObject> dst = LookupDc(hdcDest);
    if (!dst) return FALSE;
    rop &= ~(NOMIRRORBITMAP | CAPTUREBLT);
    // Without a source there is nothing to stretch, and PatBlt handles negative sizes itself.
    if (!UsesSource(rop)) return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
    Ref<DcObject> src = LookupDc(hdcSrc);
    BlitSource source;
    if (!src || !SourceOf(*src, source)) return FALSE;
    Canvas canvas;
    if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0 || !CanvasOf(*dst, canvas)) return TRUE;
    cairo_filter_t filter = dst->state.stretchMode == HALFTONE ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST;
    cairo_surface_t* s = CanvasSurface(source.canvas);
    if (rop == SRCCOPY) {
        CairoBlit(*dst, canvas, xDest, yDest, wDest, hDest, s, xSrc + source.dx, ySrc + source.dy, wSrc, hSrc,
                  CAIRO_OPERATOR_SOURCE, 255, filter);
        cairo_surface_destroy(s);
        return TRUE;
    }
    // Other operations: stretch the source into a scratch surface first, then combine.
    RECT dest;
    if (!DestRect(*dst, std::min(xDest, xDest + wDest), std::min(yDest, yDest + hDest), std::abs(wDest),
                  std::abs(hDest), dest)) {
        cairo_surface_destroy(s);
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    Canvas scratch;
    // The scratch has the destination's size, so ApplyRop can combine the two pixel for pixel.
    // Being separate memory, it also removes any overlap between source and destination.
    std::vector<uint32_t> pixels(static_cast<size_t>(std::abs(wDest)) * std::abs(hDest));
    scratch.bits = reinterpret_cast<uint8_t*>(pixels.data());
    scratch.width = std::abs(wDest);
    scratch.height = std::abs(hDest);
    scratch.stride = scratch.width * 4;
    scratch.clip = Region(RECT{0, 0, scratch.width, scratch.height});
    // A fresh DC object supplies the transform for this step; the destination's own shift is
    // already contained in `dest`.
    DcObject plain(DcObject::Kind::Memory);
    // A mirrored blit starts at the far edge: wDest = -4 gives ox = 4 and covers columns 0 to 3
    // from right to left.
    double ox = wDest < 0 ? scratch.width : 0;
    double oy = hDest < 0 ? scratch.height : 0;
    CairoBlit(plain, scratch, ox, oy, wDest, hDest, s, xSrc + source.dx, ySrc + source.dy, wSrc, hSrc,
              CAIRO_OPERATOR_SOURCE, 255, filter);
    cairo_surface_destroy(s);
    ApplyRop(*dst, canvas, dest, &scratch, 0, 0, rop);
    return TRUE;
}

}  // extern "C"
