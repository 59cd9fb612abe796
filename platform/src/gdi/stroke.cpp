/*
 * Draws open and closed polylines with a DC's pen, and turns pen styles into dash lengths and
 * cairo settings. StrokePolyline chooses between two ways: thin pens under a whole-pixel shift are
 * stepped pixel by pixel straight into the canvas, while other pens are stroked by cairo into an
 * unsmoothed mask that is then painted in the pen's colour. Both take their dashes from
 * DashPattern, where an empty list means a solid line. The thin way can also paint the gaps
 * between dashes; the mask way leaves them untouched.
 */
#include "stroke.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform_gdi {

namespace {

// One-pixel lines: Bresenham steps, the dash pattern running on across segments.
class PixelLine {
public:
    // The canvas is held by reference and must outlive this object. One object serves a whole
    // polyline, as its dash position carries over from segment to segment.
    PixelLine(const Canvas& canvas, uint32_t onPixel, bool fillGaps, uint32_t gapPixel, std::vector<double> dashes)
        : canvas_(canvas),
          on_(onPixel),
          fillGaps_(fillGaps),
          gap_(gapPixel),
          dashes_(std::move(dashes)) {}

    // From (x0, y0) towards (x1, y1), the end point excluded.
    void segment(int x0, int y0, int x1, int y1) {
        // err weighs the steps across against the steps down, with dy kept negative. From (0, 0)
        // to (3, 1) it starts at 3 - 1 = 2, and the pixels (0, 0), (1, 0) and (2, 1) are plotted.
        // Leaving out the end lets the next segment plot the shared corner, so it uses up one dash
        // step and not two.
        int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        int x = x0, y = y0;
        while (x != x1 || y != y1) {
            plot(x, y);
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }

private:
    void plot(int x, int y) {
        bool on = true;
        if (!dashes_.empty()) {
            // Even entries are dashes and odd ones gaps. The position advances before the clip
            // test, so clipped pixels count too and the pattern does not shift with the clip. With
            // {18, 6}, 18 pixels are on and the next 6 off.
            on = (index_ % 2) == 0;
            if (++run_ >= static_cast<int>(dashes_[index_])) {
                run_ = 0;
                index_ = (index_ + 1) % dashes_.size();
            }
        }
        if (!on && !fillGaps_) return;
        if (canvas_.clip.contains(x, y)) canvas_.row(y)[x] = on ? on_ : gap_;
    }

    const Canvas& canvas_;
    uint32_t on_;
    bool fillGaps_;
    uint32_t gap_;
    std::vector<double> dashes_;
    size_t index_ = 0;
    int run_ = 0;
};

}  // namespace

std::vector<double> DashPattern(const PenObject& pen) {
    int style = pen.dashStyle();
    // Geometric pens scale their dashes with the width: a PS_DASH pen of width 4 gives {12, 4}.
    // Other pens use fixed lengths.
    double unit = pen.geometric() ? pen.width : 1.0;
    switch (style) {
        case PS_DASH:
            return pen.geometric() ? std::vector<double>{3 * unit, unit} : std::vector<double>{18, 6};
        case PS_DOT:
            return pen.geometric() ? std::vector<double>{unit, unit} : std::vector<double>{3, 3};
        case PS_DASHDOT:
            return pen.geometric() ? std::vector<double>{3 * unit, unit, unit, unit} : std::vector<double>{9, 6, 3, 6};
        case PS_DASHDOTDOT:
            return pen.geometric() ? std::vector<double>{3 * unit, unit, unit, unit, unit, unit}
                                   : std::vector<double>{9, 3, 3, 3, 3, 3};
        case PS_ALTERNATE:
            return {1, 1};
        case PS_USERSTYLE: {
            std::vector<double> d;
            // Lengths are at least 1, because cairo rejects a pattern made up of zeros.
            for (DWORD v : pen.userStyle) d.push_back(std::max<double>(1, v));
            if (d.size() % 2) d.insert(d.end(), d.begin(), d.end());
            return d;
        }
        default:
            return {};
    }
}

void ApplyPen(cairo_t* cr, const PenObject& pen) {
    cairo_set_line_width(cr, pen.width);
    DWORD cap = pen.geometric() ? (pen.style & PS_ENDCAP_MASK) : PS_ENDCAP_ROUND;
    DWORD join = pen.geometric() ? (pen.style & PS_JOIN_MASK) : PS_JOIN_ROUND;
    cairo_set_line_cap(cr, cap == PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                           : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, join == PS_JOIN_BEVEL  ? CAIRO_LINE_JOIN_BEVEL
                            : join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                                    : CAIRO_LINE_JOIN_ROUND);
    std::vector<double> dashes = DashPattern(pen);
    // A solid pen leaves the context's dashes as they are; it does not clear an earlier pattern.
    if (!dashes.empty()) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
}

void StrokePolyline(const DcObject& dc, const Canvas& canvas, const POINT* points, int count, bool closed) {
    const PenObject* pen = dc.state.pen.get();
    if (!pen || pen->isNull() || count < 2) return;
    int dx, dy;
    if (pen->width <= 1 && IsIntegerTranslation(LogicalToSurface(dc), &dx, &dy)) {
        PixelLine line(canvas, GdiPixel(pen->color), dc.state.bkMode == OPAQUE, GdiPixel(dc.state.bkColor),
                       DashPattern(*pen));
        for (int i = 1; i < count; ++i) {
            line.segment(points[i - 1].x + dx, points[i - 1].y + dy, points[i].x + dx, points[i].y + dy);
        }
        // The closing segment stops short of the first point, which the first segment has already
        // plotted.
        if (closed) line.segment(points[count - 1].x + dx, points[count - 1].y + dy, points[0].x + dx, points[0].y + dy);
        return;
    }
    LONG minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxX = std::max(maxX, points[i].x);
        maxY = std::max(maxY, points[i].y);
    }
    LONG grow = pen->width + 2;
    RECT box = TransformRect(LogicalToSurface(dc), RECT{minX - grow, minY - grow, maxX + grow, maxY + grow});
    RECT clipBox = canvas.clip.box();
    box = RECT{std::max(box.left, clipBox.left), std::max(box.top, clipBox.top), std::min(box.right, clipBox.right),
               std::min(box.bottom, clipBox.bottom)};
    Mask mask(box, CAIRO_ANTIALIAS_NONE);
    if (!mask.valid()) return;
    cairo_t* cr = mask.cr();
    ApplyTransform(cr, dc);
    ApplyPen(cr, *pen);
    // The half unit moves the path from pixel corners to pixel centres, so the stroke lies evenly
    // around the pixels that the points name.
    cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
    if (closed) cairo_close_path(cr);
    cairo_stroke(cr);
    mask.flush();
    FillMaskColour(canvas, mask, pen->color);
}

}  // namespace platform_gdi
