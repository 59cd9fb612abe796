/*
 * Turns a DC's state into what drawing code needs: a pixel buffer with its clip, and the matrices
 * that lead to it. Positions pass through three spaces: logical, device (after the world transform
 * and viewport origin) and surface (after adding the surface origin). Clip regions are stored in
 * device space and shifted to surface space when a canvas is built. Callers look up the DC, fetch
 * its canvas, then test whether the matrix is a whole-pixel shift that allows direct pixel access.
 */
#include "dc.h"

#include <algorithm>
#include <cmath>

namespace platform_gdi {

bool CanvasOf(const DcObject& dc, Canvas& canvas) {
    if (dc.kind == DcObject::Kind::Surface) {
        canvas.bits = dc.surfaceBits;
        canvas.width = dc.surfaceWidth;
        canvas.height = dc.surfaceHeight;
        canvas.stride = dc.surfaceStride;
        canvas.originX = dc.surfaceOrigin.x;
        canvas.originY = dc.surfaceOrigin.y;
    } else if (dc.kind == DcObject::Kind::Memory && dc.state.bitmap && dc.state.bitmap->bits &&
               dc.state.bitmap->reportedBitsPixel == 32) {
        const BitmapObject& bmp = *dc.state.bitmap;
        canvas.bits = bmp.bits;
        canvas.width = bmp.width;
        canvas.height = bmp.height;
        canvas.stride = bmp.stride;
        canvas.originX = 0;
        canvas.originY = 0;
    } else {
        return false;
    }
    // Starting from the surface bounds guarantees that positions inside the clip are also inside
    // the buffer.
    canvas.clip = Region(RECT{0, 0, canvas.width, canvas.height});
    if (dc.hasVisible) {
        // The shift is made on a copy, as the DC's own region must stay in device coordinates.
        Region visible = dc.visible;
        visible.translate(canvas.originX, canvas.originY);
        canvas.clip.intersect(visible);
    }
    if (dc.state.hasClip) {
        Region clip = dc.state.clip;
        clip.translate(canvas.originX, canvas.originY);
        canvas.clip.intersect(clip);
    }
    return canvas.drawable();
}

cairo_matrix_t LogicalToDevice(const DcObject& dc) {
    const XFORM& x = dc.state.xform;
    cairo_matrix_t m;
    // The viewport origin is added after scaling: with eM11 = 2, eDx = 3 and an origin of 10, x =
    // 4 maps to 8 + 13 = 21.
    cairo_matrix_init(&m, x.eM11, x.eM12, x.eM21, x.eM22, x.eDx + dc.state.viewportOrg.x,
                      x.eDy + dc.state.viewportOrg.y);
    return m;
}

cairo_matrix_t LogicalToSurface(const DcObject& dc) {
    cairo_matrix_t m = LogicalToDevice(dc);
    int ox = dc.kind == DcObject::Kind::Surface ? dc.surfaceOrigin.x : 0;
    int oy = dc.kind == DcObject::Kind::Surface ? dc.surfaceOrigin.y : 0;
    m.x0 += ox;
    m.y0 += oy;
    return m;
}

bool IsIntegerTranslation(const cairo_matrix_t& m, int* dx, int* dy) {
    // On failure dx and dy are left unset, so callers must check the result first.
    if (m.xx != 1.0 || m.yy != 1.0 || m.xy != 0.0 || m.yx != 0.0) return false;
    if (m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0)) return false;
    *dx = static_cast<int>(m.x0);
    *dy = static_cast<int>(m.y0);
    return true;
}

RECT TransformRect(const cairo_matrix_t& m, const RECT& r) {
    // All four corners are needed, as rotation can make any of them the extreme. The box is
    // rounded outwards and limited to one billion either way, so the conversion to LONG cannot
    // overflow.
    double xs[4] = {double(r.left), double(r.right), double(r.left), double(r.right)};
    double ys[4] = {double(r.top), double(r.top), double(r.bottom), double(r.bottom)};
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_matrix_transform_point(&m, &x, &y);
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    auto clampToInt = [](double v) { return static_cast<LONG>(std::max(-1e9, std::min(1e9, v))); };
    return RECT{clampToInt(std::floor(minX)), clampToInt(std::floor(minY)), clampToInt(std::ceil(maxX)),
                clampToInt(std::ceil(maxY))};
}

Ref<DcObject> LookupDc(HDC hdc) {
    Ref<DcObject> dc = LookupAs<DcObject>(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

}  // namespace platform_gdi
