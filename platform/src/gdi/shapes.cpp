// Closed shapes, lines and rectangle fills. Shapes are aliased, as the system draws them: a
// pixel is covered when its centre is inside. A shape's outline is the pen's ring between an
// outer and an inner copy of the shape; the interior is filled with the brush. Without a pen
// the filled shape is one pixel narrower and lower, the right and bottom edges excluded.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "mask_cache.h"
#include "paint.h"
#include "stroke.h"

using namespace platform_gdi;

namespace {

enum class Shape { Rectangle, RoundRect, Ellipse };

// Edges are doubles because the dash path runs along the middle of the ring, which can fall on
// half pixels: a one-pixel ring from 0 to 1 has its middle at 0.5.
struct Box {
    double left, top, right, bottom;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

void AddEllipse(cairo_t* cr, const Box& b) {
    // A zero scale would give cairo a singular matrix and put the context into an error state, so
    // an empty box adds no path.
    if (b.width() <= 0 || b.height() <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, b.left + b.width() / 2, b.top + b.height() / 2);
    cairo_scale(cr, b.width() / 2, b.height() / 2);
    // Starts a fresh subpath, so that no line is drawn from an earlier current point to the start
    // of the arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    // The path keeps its points when the matrix is restored, so a later stroke has an even width
    // instead of one stretched with the ellipse.
    cairo_restore(cr);
}

void AddRoundRect(cairo_t* cr, const Box& b, double cw, double ch) {
    if (b.width() <= 0 || b.height() <= 0) return;
    // The corner ellipse is limited to the box. With a width of 20 and a corner width of 30, rx is
    // 10: the two upper arcs meet and no straight top edge is left.
    double rx = std::min(cw, b.width()) / 2;
    double ry = std::min(ch, b.height()) / 2;
    // Callers pass the corner size reduced by twice the pen width for the inner edge, which may be
    // zero or negative. The corners are then square.
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, b.left, b.top, b.width(), b.height());
        return;
    }
    auto corner = [&](double cx, double cy, double from, double to) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, to);
        cairo_restore(cr);
    };
    // The arcs run clockwise on the screen from the top right corner. cairo_arc joins each one to
    // the previous end point with a line, which makes the straight sides, and closing the path
    // adds the last one. Changing the order would cross the sides.
    cairo_new_sub_path(cr);
    corner(b.right - rx, b.top + ry, -M_PI / 2, 0);
    corner(b.right - rx, b.bottom - ry, 0, M_PI / 2);
    corner(b.left + rx, b.bottom - ry, M_PI / 2, M_PI);
    corner(b.left + rx, b.top + ry, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Only appends to the current path; the caller fills or strokes it. An empty box adds nothing,
// which DrawShape relies on when the pen is so wide that no interior remains.
void AddShape(cairo_t* cr, Shape shape, const Box& b, double cw, double ch) {
    switch (shape) {
        case Shape::Rectangle:
            if (b.width() > 0 && b.height() > 0) cairo_rectangle(cr, b.left, b.top, b.width(), b.height());
            break;
        case Shape::RoundRect:
            AddRoundRect(cr, b, cw, ch);
            break;
        case Shape::Ellipse:
            AddEllipse(cr, b);
            break;
    }
}

// The part of the surface an operation over a logical box can touch.
RECT SurfaceBox(const DcObject& dc, const Canvas& canvas, const Box& b, int grow) {
    // The growth is applied in logical units, before the transform. Cutting the result to the
    // clip's box keeps masks small; when the two do not meet, the edges come out reversed or
    // equal, so callers test the mask before they use it.
    RECT r = TransformRect(LogicalToSurface(dc),
                           RECT{static_cast<LONG>(std::floor(b.left)) - grow, static_cast<LONG>(std::floor(b.top)) - grow,
                                static_cast<LONG>(std::ceil(b.right)) + grow, static_cast<LONG>(std::ceil(b.bottom)) + grow});
    RECT c = canvas.clip.box();
    return RECT{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right), std::min(r.bottom, c.bottom)};
}

// The pie wedge from angle a1 turning counter-clockwise on the screen to a2.
void AddWedge(cairo_t* cr, double cx, double cy, double radius, double a1, double a2) {
    cairo_move_to(cr, cx, cy);
    // Equal angles stand for the whole turn, whereas an arc from an angle to itself would be
    // empty. Otherwise cairo_arc_negative runs through falling angles, which is counter-clockwise
    // with y pointing down.
    if (a1 == a2) {
        cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    } else {
        cairo_arc_negative(cr, cx, cy, radius, a1, a2);
    }
    cairo_close_path(cr);
}

// The centre and radius are in logical units and the angles in radians. The radius is larger than
// both half axes, so that the wedge's curved side stays outside the ellipse.
struct Wedge {
    double cx, cy, a1, a2, radius;
};

// Keeps only the mask pixels inside the wedge.
void ClipToWedge(const DcObject& dc, Mask& mask, const Wedge& w) {
    cairo_t* cr = mask.cr();
    cairo_save(cr);
    ApplyTransform(cr, dc);
    // With the even-odd rule the wedge is a hole in the surrounding rectangle: points inside the
    // wedge are covered twice, points outside it once. Filling with the CLEAR operator therefore
    // erases everything but the wedge. The rectangle reaches radius * 2 to each side, just as far
    // as the wedge.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, w.cx - w.radius * 2, w.cy - w.radius * 2, w.radius * 4, w.radius * 4);
    AddWedge(cr, w.cx, w.cy, w.radius * 2, w.a1, w.a2);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Goes into the mask key, so that a fill and a ring with otherwise equal values do not share a
// mask.
enum class MaskPass { Fill, Ring };

// What a shape's mask depends on, for the masks kept between calls; b is the ring's inner box.
MaskKey ShapeMaskKey(MaskPass pass, Shape shape, const cairo_matrix_t& m, const Box& a, const Box& b, double cw,
                     double ch, const RECT& box) {
    // The key holds geometry and no colours, because a mask records only coverage and is painted
    // afterwards. The surface box belongs to it because the mask is cut to the clip: the same
    // shape under another clip needs another mask. A new input to the drawing callbacks in
    // DrawShape has to be added here too, or a kept mask would be reused wrongly.
    return MaskKey{double(pass), double(shape), m.xx, m.yx, m.xy, m.yy, m.x0, m.y0,
                   a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom,
                   cw, ch, double(box.left), double(box.top), double(box.right), double(box.bottom), 0, 0};
}

// Draws a closed shape with the DC's pen and brush; an optional wedge makes an arc or pie.
BOOL DrawShape(HDC hdc, Shape shape, int l, int t, int r, int b, int cw, int ch, const Wedge* wedge, bool fill,
               bool outline) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    Canvas canvas;
    // Having no canvas to draw on counts as success; only an unknown DC makes the call fail.
    if (!CanvasOf(*dc, canvas)) return TRUE;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    const PenObject* pen = dc->state.pen.get();
    const BrushObject* brush = dc->state.brush.get();
    const bool hasPen = outline && pen && !pen->isNull();
    const int w = hasPen ? pen->width : 0;

    Box outer{double(l), double(t), double(r), double(b)};
    // The pen is centred on the box's edge pixels, and an even width puts its extra pixel to the
    // right and below. For edges 0 and 10 and a width of 3, outer runs from -1 to 11 and inner
    // from 2 to 8: the ring covers pixels -1 to 1 and 8 to 10, centred on pixels 0 and 9.
    // PS_INSIDEFRAME keeps the whole ring within the given box.
    if (hasPen && pen->dashStyle() != PS_INSIDEFRAME) {
        outer = Box{double(l - (w - 1) / 2), double(t - (w - 1) / 2), double(r + w / 2), double(b + w / 2)};
    }
    Box inner{outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
    // With a pen the fill ends exactly where the ring begins, so the two neither overlap nor leave
    // a gap.
    Box filled = hasPen ? inner : Box{double(l), double(t), double(r - 1), double(b - 1)};

    const cairo_matrix_t transform = LogicalToSurface(*dc);
    // Taken from the outer box, so that one surface box serves both the fill and the ring.
    const RECT box = SurfaceBox(*dc, canvas, outer, 1);
    // Wedges are drawn for their call alone: arcs and pies are not repainted alike.
    const bool keep = wedge == nullptr;
    if (fill && brush && !brush->isNull()) {
        std::unique_ptr<Mask> owned;
        // The corner size shrinks by the pen width on both sides, which keeps the ring evenly wide
        // around the corners: a corner width of 10 with a pen of 2 gives radius 5 outside and 3
        // inside. Without a pen w is 0 and the corner stays as given.
        const Mask* mask = CachedMask(
            keep, ShapeMaskKey(MaskPass::Fill, shape, transform, filled, Box{}, cw - 2.0 * w, ch - 2.0 * w, box), box,
            [&](Mask& m) {
                ApplyTransform(m.cr(), *dc);
                AddShape(m.cr(), shape, filled, cw - 2.0 * w, ch - 2.0 * w);
                cairo_fill(m.cr());
                if (wedge) ClipToWedge(*dc, m, *wedge);
                m.flush();
            },
            owned);
        if (mask) FillMask(*dc, canvas, *mask, *brush);
    }
    if (!hasPen) return TRUE;

    std::unique_ptr<Mask> ownedRing;
    const Mask* ringMask = CachedMask(
        keep, ShapeMaskKey(MaskPass::Ring, shape, transform, outer, inner, cw, ch, box), box,
        [&](Mask& m) {
            cairo_t* cr = m.cr();
            ApplyTransform(cr, *dc);
            AddShape(cr, shape, outer, cw, ch);
            cairo_fill(cr);
            // Erasing the inner shape from the filled outer one leaves the ring. If the inner box
            // is empty, nothing is erased and the outline is solid. The operator goes back to OVER
            // because the stroke further down must add pixels.
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            AddShape(cr, shape, inner, cw - 2.0 * w, ch - 2.0 * w);
            cairo_fill(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            if (wedge) {
                // The cut comes before the radii are stroked. In the other order it would shave
                // off the half of each radius line that lies outside the wedge.
                ClipToWedge(*dc, m, *wedge);
                if (fill) {
                    // A pie's outline closes with the two radii.
                    ApplyTransform(cr, *dc);
                    ApplyPen(cr, *pen);
                    // ApplyPen may have set the pen's dashes. They are removed because the ring
                    // mask records the full outline, and dashes are worked out separately below.
                    cairo_set_dash(cr, nullptr, 0, 0);
                    double rx = outer.width() / 2, ry = outer.height() / 2;
                    cairo_move_to(cr, wedge->cx + rx * std::cos(wedge->a1), wedge->cy + ry * std::sin(wedge->a1));
                    cairo_line_to(cr, wedge->cx, wedge->cy);
                    cairo_line_to(cr, wedge->cx + rx * std::cos(wedge->a2), wedge->cy + ry * std::sin(wedge->a2));
                    cairo_stroke(cr);
                }
            }
            m.flush();
        },
        ownedRing);
    if (!ringMask) return TRUE;
    const Mask& ring = *ringMask;

    std::vector<double> dashes = DashPattern(*pen);
    // An empty pattern means a solid pen, so the ring can be painted in one go.
    if (dashes.empty()) {
        FillMaskColour(canvas, ring, pen->color);
        return TRUE;
    }
    // Styled outlines: the dash pattern runs along the middle of the ring.
    Mask on(ring.box(), CAIRO_ANTIALIAS_NONE);
    if (!on.valid()) return TRUE;
    ApplyTransform(on.cr(), *dc);
    // The stroke is two units wider than the ring, so that rounding at its edges does not leave
    // ring pixels out of a dash. The surplus does no harm, as the loop below skips pixels outside
    // the ring.
    cairo_set_line_width(on.cr(), w + 2);
    cairo_set_dash(on.cr(), dashes.data(), static_cast<int>(dashes.size()), 0);
    // The average of the outer and inner edges. The corner size is reduced by w, halfway between
    // the outer corner and the inner one, which loses 2 * w.
    Box middle{(outer.left + inner.left) / 2, (outer.top + inner.top) / 2, (outer.right + inner.right) / 2,
               (outer.bottom + inner.bottom) / 2};
    AddShape(on.cr(), shape, middle, cw - double(w), ch - double(w));
    cairo_stroke(on.cr());
    on.flush();
    const uint32_t penPixel = GdiPixel(pen->color);
    const uint32_t gapPixel = GdiPixel(dc->state.bkColor);
    const bool opaque = dc->state.bkMode == OPAQUE;
    ForEachSpan(canvas, Region(ring.box()), [&](int y, int x1, int x2) {
        uint32_t* row = canvas.row(y);
        for (int x = x1; x < x2; ++x) {
            if (!ring.at(x, y)) continue;
            // Ring pixels under a dash take the pen colour. Those in a gap take the background
            // colour in OPAQUE mode and otherwise keep what was there.
            if (on.at(x, y)) {
                row[x] = penPixel;
            } else if (opaque) {
                row[x] = gapPixel;
            }
        }
    });
    return TRUE;
}

// Angle of a radial point on the ellipse of the box, in the screen's y-down terms.
double RadialAngle(double cx, double cy, double rx, double ry, int x, int y) {
    // The lower limit on the half axes avoids a division by zero when the box has no width or
    // height.
    return std::atan2((y - cy) / std::max(ry, 1e-9), (x - cx) / std::max(rx, 1e-9));
}

Wedge MakeWedge(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    // Sums and absolute differences give the same centre and half axes for swapped corners, so
    // this may run before DrawShape sorts them.
    double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    double rx = std::abs(r - l) / 2.0, ry = std::abs(b - t) / 2.0;
    return Wedge{cx, cy, RadialAngle(cx, cy, rx, ry, x1, y1), RadialAngle(cx, cy, rx, ry, x2, y2),
                 std::max(rx, ry) + 2};
}

// Fills a logical rectangle (right and bottom excluded) with a brush.
int FillLogicalRect(const DcObject& dc, const Canvas& canvas, const RECT& rc, const BrushObject& brush) {
    int dx, dy;
    // A shift by whole pixels keeps the rectangle a rectangle, so it can be filled as a region
    // without a mask. The edges are sorted first: left 10 and right 2 shifted by 5 give 7 to 15.
    // Other transforms go through a mask.
    if (IsIntegerTranslation(LogicalToSurface(dc), &dx, &dy)) {
        RECT r{std::min(rc.left, rc.right) + dx, std::min(rc.top, rc.bottom) + dy, std::max(rc.left, rc.right) + dx,
               std::max(rc.top, rc.bottom) + dy};
        FillArea(dc, canvas, Region(r), brush);
        return TRUE;
    }
    Box box{double(rc.left), double(rc.top), double(rc.right), double(rc.bottom)};
    Mask mask(SurfaceBox(dc, canvas, box, 1), CAIRO_ANTIALIAS_NONE);
    if (!mask.valid()) return TRUE;
    ApplyTransform(mask.cr(), dc);
    cairo_rectangle(mask.cr(), rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    cairo_fill(mask.cr());
    mask.flush();
    FillMask(dc, canvas, mask, brush);
    return TRUE;
}

// A region handle's area on the surface; false when the DC's transform is not a translation.
bool RegionOnSurface(const DcObject& dc, HRGN hrgn, Region& out) {
    // Also returns false for an unknown region handle, so callers cannot tell the two cases apart
    // and report ERROR_INVALID_PARAMETER for both. The shift is made on a copy, so the handle's
    // own region stays in logical coordinates.
    Ref<RegionObject> rgn = LookupAs<RegionObject>(hrgn);
    int dx, dy;
    if (!rgn || !IsIntegerTranslation(LogicalToSurface(dc), &dx, &dy)) return false;
    out = rgn->region;
    out.translate(dx, dy);
    return true;
}

// Inverting is its own reverse: a second call over the same area brings the old pixels back,
// provided that nothing was drawn there in between.
void InvertArea(const Canvas& canvas, const Region& area) {
    ForEachSpan(canvas, area, [&](int y, int x1, int x2) {
        uint32_t* row = canvas.row(y);
        for (int x = x1; x < x2; ++x) row[x] = ~row[x];
    });
}

}  // namespace

extern "C" {

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    return DrawShape(hdc, Shape::Rectangle, left, top, right, bottom, 0, 0, nullptr, true, true);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    // The signs of the corner sizes are dropped, so negative values round the corners just like
    // positive ones.
    return DrawShape(hdc, Shape::RoundRect, left, top, right, bottom, std::abs(width), std::abs(height), nullptr, true,
                     true);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    return DrawShape(hdc, Shape::Ellipse, left, top, right, bottom, 0, 0, nullptr, true, true);
}

BOOL Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Wedge w = MakeWedge(x1, y1, x2, y2, x3, y3, x4, y4);
    // With fill off, DrawShape uses no brush and leaves out the two radii, so only the curve is
    // drawn.
    return DrawShape(hdc, Shape::Ellipse, x1, y1, x2, y2, 0, 0, &w, false, true);
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2, int yr2) {
    Wedge w = MakeWedge(left, top, right, bottom, xr1, yr1, xr2, yr2);
    return DrawShape(hdc, Shape::Ellipse, left, top, right, bottom, 0, 0, &w, true, true);
}

BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc || !apt || cpt < 2) {
        if (dc) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Canvas canvas;
    if (CanvasOf(*dc, canvas)) StrokePolyline(*dc, canvas, apt, cpt, false);
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    // The start point is read before the position changes. The position then moves even when there
    // is no canvas, so that a following LineTo starts at the right place.
    POINT pts[2] = {dc->state.currentPos, POINT{x, y}};
    Canvas canvas;
    if (CanvasOf(*dc, canvas)) StrokePolyline(*dc, canvas, pts, 2, false);
    dc->state.currentPos = POINT{x, y};
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc || !apt || cpt < 2) {
        if (dc) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Canvas canvas;
    if (!CanvasOf(*dc, canvas)) return TRUE;
    const BrushObject* brush = dc->state.brush.get();
    if (brush && !brush->isNull()) {
        LONG minX = apt[0].x, minY = apt[0].y, maxX = minX, maxY = minY;
        for (int i = 1; i < cpt; ++i) {
            minX = std::min(minX, apt[i].x);
            minY = std::min(minY, apt[i].y);
            maxX = std::max(maxX, apt[i].x);
            maxY = std::max(maxY, apt[i].y);
        }
        Mask mask(SurfaceBox(*dc, canvas, Box{double(minX), double(minY), double(maxX), double(maxY)}, 1),
                  CAIRO_ANTIALIAS_NONE);
        if (mask.valid()) {
            ApplyTransform(mask.cr(), *dc);
            // Areas enclosed an even number of times stay unfilled, such as the middle of a
            // five-pointed star drawn in one go.
            cairo_set_fill_rule(mask.cr(), CAIRO_FILL_RULE_EVEN_ODD);
            cairo_move_to(mask.cr(), apt[0].x, apt[0].y);
            for (int i = 1; i < cpt; ++i) cairo_line_to(mask.cr(), apt[i].x, apt[i].y);
            cairo_close_path(mask.cr());
            cairo_fill(mask.cr());
            mask.flush();
            FillMask(*dc, canvas, mask, *brush);
        }
    }
    // The outline comes after the fill, so that the brush does not cover it. It is drawn even when
    // there is no brush or the mask is not valid.
    StrokePolyline(*dc, canvas, apt, cpt, true);
    return TRUE;
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    Ref<DcObject> dc = LookupDc(hDC);
    Ref<BrushObject> brush = LookupAs<BrushObject>(hbr);
    if (!dc || !brush || !lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Canvas canvas;
    if (!CanvasOf(*dc, canvas)) return TRUE;
    return FillLogicalRect(*dc, canvas, *lprc, *brush);
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    Ref<DcObject> dc = LookupDc(hDC);
    Ref<BrushObject> brush = LookupAs<BrushObject>(hbr);
    if (!dc || !brush || !lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const RECT& r = *lprc;
    // Empty and reversed rectangles draw nothing here, whereas FillRect sorts the edges of a
    // reversed one.
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    Canvas canvas;
    if (!CanvasOf(*dc, canvas)) return TRUE;
    FillLogicalRect(*dc, canvas, RECT{r.left, r.top, r.right, r.top + 1}, *brush);
    FillLogicalRect(*dc, canvas, RECT{r.left, r.bottom - 1, r.right, r.bottom}, *brush);
    // The sides leave out the top and bottom rows, which already include the corners.
    FillLogicalRect(*dc, canvas, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, *brush);
    FillLogicalRect(*dc, canvas, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, *brush);
    return TRUE;
}

// Inverts all four bytes of each pixel, as a raster operation on a 32-bit surface does.
BOOL InvertRect(HDC hDC, const RECT* lprc) {
    Ref<DcObject> dc = LookupDc(hDC);
    if (!dc || !lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Canvas canvas;
    if (!CanvasOf(*dc, canvas)) return TRUE;
    int dx, dy;
    // Under other transforms the rectangle may not land on whole pixels, so the call is refused
    // instead of being drawn through a mask as FillRect does.
    if (!IsIntegerTranslation(LogicalToSurface(*dc), &dx, &dy)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    RECT r{std::min(lprc->left, lprc->right) + dx, std::min(lprc->top, lprc->bottom) + dy,
           std::max(lprc->left, lprc->right) + dx, std::max(lprc->top, lprc->bottom) + dy};
    InvertArea(canvas, Region(r));
    return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
    Ref<DcObject> dc = LookupDc(hdc);
    Ref<BrushObject> brush = LookupAs<BrushObject>(hbr);
    Region area;
    if (!dc || !brush || !RegionOnSurface(*dc, hrgn, area)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Canvas canvas;
    if (CanvasOf(*dc, canvas)) FillArea(*dc, canvas, area, *brush);
    return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h) {
    Ref<DcObject> dc = LookupDc(hdc);
    Ref<BrushObject> brush = LookupAs<BrushObject>(hbr);
    Region area;
    if (!dc || !brush || w < 0 || h < 0 || !RegionOnSurface(*dc, hrgn, area)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The frame is what the region loses when it is shrunk by w and h from every side.
    Region inner = area;
    // The shifts are -w, 0 and w across and -h, 0 and h down. For pixels 0 to 10 and a width of 2,
    // the copies -2 to 8, 0 to 10 and 2 to 12 share 2 to 8, so the frame is 0 to 2 and 8 to 10.
    // The step is at least 1 because a step of 0 would never end the loop.
    for (int ox = -w; ox <= w; ox += std::max(1, w)) {
        for (int oy = -h; oy <= h; oy += std::max(1, h)) {
            Region shifted = area;
            shifted.translate(ox, oy);
            inner.intersect(shifted);
        }
    }
    // Has to wait until the loop is done, as each shifted copy is taken from the full area. With w
    // and h both 0 nothing was shrunk, so the frame is empty.
    area.subtract(inner);
    Canvas canvas;
    if (CanvasOf(*dc, canvas)) FillArea(*dc, canvas, area, *brush);
    return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN hrgn) {
    Ref<DcObject> dc = LookupDc(hdc);
    Region area;
    if (!dc || !RegionOnSurface(*dc, hrgn, area)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Canvas canvas;
    if (CanvasOf(*dc, canvas)) InvertArea(canvas, area);
    return TRUE;
}

}  // extern "C"
