// AlphaBlend and GradientFill: the two calls that write meaningful alpha.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "blit.h"
#include "paint.h"

using namespace platform_gdi;

namespace {

// Per-byte arithmetic on two bytes at a time (bytes 0 and 2, or 1 and 3 shifted down), with
// x / 255 rounded to the nearest integer.
inline uint32_t MulLanes(uint32_t lanes, uint32_t factor) {
    // Each 16-bit lane peaks at 255 * 255 + 128 = 65153, so no carry reaches the neighbouring
    // lane. Adding t >> 8 before the final shift turns a division by 256 into one by 255: 200 *
    // 128 + 128 = 25728, plus 100 is 25828, and 25828 >> 8 = 100.
    uint32_t t = lanes * factor + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// Clamps lanes holding the sum of two bytes (at most 510) to 255. Bit 8 flags the overflow: 0x12C
// gives 0x100 - 1 = 0xFF, which is ORed in and fills the low byte. Without overflow only bit 8 is
// set, and the final mask drops it.
inline uint32_t SaturateLanes(uint32_t lanes) {
    lanes |= 0x01000100u - ((lanes >> 8) & 0x00010001u);
    return lanes & 0x00FF00FFu;
}

// Scales the alpha byte with the colours, so a premultiplied pixel stays premultiplied.
inline uint32_t Scale(uint32_t pixel, uint32_t factor) {
    return MulLanes(pixel & 0x00FF00FFu, factor) | (MulLanes((pixel >> 8) & 0x00FF00FFu, factor) << 8);
}

// Premultiplied source over destination; colour sums that overflow (source colour above its
// alpha) saturate.
inline uint32_t Over(uint32_t s, uint32_t d) {
    const uint32_t sa = s >> 24;
    if (sa == 255) return s;
    // The whole pixel must be zero for this shortcut, not just its alpha: colour with zero alpha
    // is still added to the destination.
    if (s == 0) return d;
    const uint32_t inv = 255 - sa;
    uint32_t lo = SaturateLanes((s & 0x00FF00FFu) + MulLanes(d & 0x00FF00FFu, inv));
    uint32_t hi = SaturateLanes(((s >> 8) & 0x00FF00FFu) + MulLanes((d >> 8) & 0x00FF00FFu, inv));
    return lo | (hi << 8);
}

// The source scaled by a constant alpha first (per-pixel alpha), or mixed with the
// destination by the constant alone.
inline uint32_t BlendPixel(uint32_t s, uint32_t d, uint32_t constant, bool perPixel) {
    if (perPixel) return Over(constant == 255 ? s : Scale(s, constant), d);
    const uint32_t inv = 255 - constant;
    auto mix = [&](uint32_t sl, uint32_t dl) {
        // Both products go into one sum before rounding, and because constant + inv is 255 a lane
        // cannot exceed 255 * 255. Source 200 over destination 100 at constant 128 gives 25600 +
        // 12700 = 38300, which rounds to 150.
        uint32_t t = sl * constant + dl * inv + 0x00800080u;
        return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    };
    return mix(s & 0x00FF00FFu, d & 0x00FF00FFu) | (mix((s >> 8) & 0x00FF00FFu, (d >> 8) & 0x00FF00FFu) << 8);
}

bool Overlap(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh) {
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

// Interpolates at 16 bits and drops the low byte last. From 0 to 0xFF00 over n = 4, steps 0 to 3
// give 0, 63, 127 and 191, so the end colour itself is not reached inside the span. The n <= 0
// case avoids a division by zero.
inline uint32_t Channel16(COLOR16 a, COLOR16 b, int64_t i, int64_t n) {
    if (n <= 0) return a >> 8;
    return static_cast<uint32_t>((a * (n - i) + b * i) / n) >> 8;
}

// Packs the channels as 0xAARRGGBB. The colours are written as given, without being multiplied by
// the vertex alpha.
inline uint32_t VertexPixel(const TRIVERTEX& a, const TRIVERTEX& b, int64_t i, int64_t n) {
    return (Channel16(a.Alpha, b.Alpha, i, n) << 24) | (Channel16(a.Red, b.Red, i, n) << 16) |
           (Channel16(a.Green, b.Green, i, n) << 8) | Channel16(a.Blue, b.Blue, i, n);
}

void FillGradientRect(const Canvas& canvas, const TRIVERTEX& v1, const TRIVERTEX& v2, int dx, int dy, bool vertical) {
    const TRIVERTEX* a = &v1;
    const TRIVERTEX* b = &v2;
    // The vertices may be any two opposite corners, so the rectangle is normalised here, before
    // the swap below settles which colour comes first.
    RECT r{std::min(a->x, b->x) + dx, std::min(a->y, b->y) + dy, std::max(a->x, b->x) + dx, std::max(a->y, b->y) + dy};
    // The colours follow the corners: a reversed rectangle runs its gradient the other way.
    if ((vertical ? a->y : a->x) > (vertical ? b->y : b->x)) std::swap(a, b);
    const int64_t n = vertical ? r.bottom - r.top : r.right - r.left;
    ForEachSpan(canvas, Region(r), [&](int y, int x1, int x2) {
        uint32_t* row = canvas.row(y);
        if (vertical) {
            // The step counts from r.top, not from the clipped span, so clipping hides part of the
            // gradient without shifting it. A row has a single colour in this mode and can be
            // filled at once.
            std::fill(row + x1, row + x2, VertexPixel(*a, *b, y - r.top, n));
            return;
        }
        for (int x = x1; x < x2; ++x) row[x] = VertexPixel(*a, *b, x - r.left, n);
    });
}

void FillGradientTriangle(const Canvas& canvas, const TRIVERTEX& a, const TRIVERTEX& b, const TRIVERTEX& c, int dx,
                          int dy) {
    const double ax = a.x + dx, ay = a.y + dy, bx = b.x + dx, by = b.y + dy, cx = c.x + dx, cy = c.y + dy;
    // Twice the signed area. Its sign depends on the winding of the vertices, and dividing the
    // weights by it cancels that sign, so either winding works. Collinear vertices give 0 and draw
    // nothing.
    const double area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    if (area == 0) return;
    RECT box{static_cast<LONG>(std::floor(std::min({ax, bx, cx}))), static_cast<LONG>(std::floor(std::min({ay, by, cy}))),
             static_cast<LONG>(std::ceil(std::max({ax, bx, cx}))), static_cast<LONG>(std::ceil(std::max({ay, by, cy})))};
    auto mix = [](COLOR16 p, COLOR16 q, COLOR16 r, double u, double v, double w) {
        double value = p * u + q * v + r * w;
        // Clamping comes before the cast because rounding in the weights can push the sum slightly
        // past the range, and converting a negative double to an unsigned type is undefined.
        return static_cast<uint32_t>(std::clamp(value, 0.0, 65535.0)) >> 8;
    };
    ForEachSpan(canvas, Region(box), [&](int y, int x1, int x2) {
        uint32_t* row = canvas.row(y);
        for (int x = x1; x < x2; ++x) {
            // Coverage and colour are sampled at the pixel's centre.
            double px = x + 0.5, py = y + 0.5;
            // u, v and w are the shares of a, b and c and add up to 1. For (0,0), (4,0), (0,4) the
            // area is 16, and the centre (0.5, 0.5) gets u = 12 / 16 = 0.75, v = 2 / 16 = 0.125
            // and w = 0.125.
            double u = ((bx - px) * (cy - py) - (cx - px) * (by - py)) / area;
            double v = ((cx - px) * (ay - py) - (ax - px) * (cy - py)) / area;
            double w = 1 - u - v;
            // A centre exactly on an edge counts as inside, so a pixel on an edge shared by two
            // triangles can be written twice, and the later triangle's value stays.
            if (u < 0 || v < 0 || w < 0) continue;
            row[x] = (mix(a.Alpha, b.Alpha, c.Alpha, u, v, w) << 24) | (mix(a.Red, b.Red, c.Red, u, v, w) << 16) |
                     (mix(a.Green, b.Green, c.Green, u, v, w) << 8) | mix(a.Blue, b.Blue, c.Blue, u, v, w);
        }
    });
}

}  // namespace

extern "C" {

BOOL AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc, int xoriginSrc,
                int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn) {
    Ref<DcObject> dst = LookupDc(hdcDest);
    Ref<DcObject> src = LookupDc(hdcSrc);
    if (!dst || !src) return FALSE;
    // Negative sizes are errors here; this call does not mirror as StretchBlt does.
    if (ftn.BlendOp != AC_SRC_OVER || ftn.BlendFlags != 0 || (ftn.AlphaFormat & ~AC_SRC_ALPHA) || wDest < 0 ||
        hDest < 0 || wSrc < 0 || hSrc < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BlitSource source;
    if (!SourceOf(*src, source)) return FALSE;
    const int sx = xoriginSrc + source.dx;
    const int sy = yoriginSrc + source.dy;
    // The source rectangle must lie inside the source bitmap.
    if (sx < 0 || sy < 0 || static_cast<int64_t>(sx) + wSrc > source.canvas.width ||
        static_cast<int64_t>(sy) + hSrc > source.canvas.height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Canvas canvas;
    const bool drawable = CanvasOf(*dst, canvas);
    int dx = 0, dy = 0;
    const bool translation = IsIntegerTranslation(LogicalToSurface(*dst), &dx, &dy);
    // The pixel loop below reads the source while it writes the destination, so overlapping areas
    // of the same pixels are refused. dx and dy hold real offsets only when the transform is a
    // translation, hence that condition.
    if (drawable && canvas.bits == source.canvas.bits && translation &&
        Overlap(xoriginDest + dx, yoriginDest + dy, wDest, hDest, sx, sy, wSrc, hSrc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Having nothing to draw is a success, but it is tested after validation so that bad arguments
    // still fail.
    if (!drawable || wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0 || ftn.SourceConstantAlpha == 0) return TRUE;

    const bool perPixel = ftn.AlphaFormat & AC_SRC_ALPHA;
    if (translation && wDest == wSrc && hDest == hSrc) {
        const int left = xoriginDest + dx, top = yoriginDest + dy;
        ForEachSpan(canvas, Region(RECT{left, top, left + wDest, top + hDest}), [&](int y, int x1, int x2) {
            uint32_t* row = canvas.row(y);
            // The pointer is shifted by sx - left so that one x indexes both rows: with left = 100
            // and sx = 10, in[100] is source pixel 10.
            const uint32_t* in = source.canvas.row(sy + (y - top)) + sx - left;
            for (int x = x1; x < x2; ++x) row[x] = BlendPixel(in[x], row[x], ftn.SourceConstantAlpha, perPixel);
        });
        return TRUE;
    }
    // Scaled or transformed: nearest source pixels, as the system stretches for this call.
    cairo_surface_t* s = CanvasSurface(source.canvas);
    // With CAIRO_OPERATOR_SOURCE and a constant alpha, cairo mixes source and destination by that
    // alpha, which matches the second branch of BlendPixel.
    CairoBlit(*dst, canvas, xoriginDest, yoriginDest, wDest, hDest, s, sx, sy, wSrc, hSrc,
              perPixel ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE, ftn.SourceConstantAlpha, CAIRO_FILTER_NEAREST);
    cairo_surface_destroy(s);
    return TRUE;
}

BOOL GradientFill(HDC hdc, PTRIVERTEX pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh, ULONG ulMode) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if (!pVertex || !pMesh || nVertex < 2 || ulMode > GRADIENT_FILL_TRIANGLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int dx, dy;
    if (!IsIntegerTranslation(LogicalToSurface(*dc), &dx, &dy)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    Canvas canvas;
    // An undrawable canvas does not end the call: the mesh loops still run, so bad vertex indices
    // are reported either way.
    const bool drawable = CanvasOf(*dc, canvas);
    if (ulMode == GRADIENT_FILL_TRIANGLE) {
        const auto* tri = static_cast<const GRADIENT_TRIANGLE*>(pMesh);
        // Indices are checked entry by entry while drawing, so a bad one fails the call but leaves
        // the earlier triangles painted. The rectangle loop behaves the same way.
        for (ULONG i = 0; i < nMesh; ++i) {
            if (tri[i].Vertex1 >= nVertex || tri[i].Vertex2 >= nVertex || tri[i].Vertex3 >= nVertex) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            if (drawable) {
                FillGradientTriangle(canvas, pVertex[tri[i].Vertex1], pVertex[tri[i].Vertex2], pVertex[tri[i].Vertex3],
                                     dx, dy);
            }
        }
        return TRUE;
    }
    // The mode alone decides how pMesh is read, so the caller's array must hold nMesh entries of
    // the matching type.
    const auto* rects = static_cast<const GRADIENT_RECT*>(pMesh);
    for (ULONG i = 0; i < nMesh; ++i) {
        if (rects[i].UpperLeft >= nVertex || rects[i].LowerRight >= nVertex) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (drawable) {
            FillGradientRect(canvas, pVertex[rects[i].UpperLeft], pVertex[rects[i].LowerRight], dx, dy,
                             ulMode == GRADIENT_FILL_RECT_V);
        }
    }
    return TRUE;
}

}  // extern "C"
