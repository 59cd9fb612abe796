// Clipping: the application's clip region of a DC, kept in device coordinates.
#include <windows.h>

#include <atomic>
#include <cmath>

#include "dc.h"

using namespace platform_gdi;

namespace {

// The device surface in device coordinates: what "no clip region" stands for.
Region DeviceBounds(const DcObject& dc) {
    // Device (0, 0) lies at surfaceOrigin on the surface, so the bounds are shifted back by it:
    // origin (5, 20) on a 100 x 80 surface gives (-5, -20, 95, 60).
    switch (dc.kind) {
        case DcObject::Kind::Surface:
            return Region(RECT{-dc.surfaceOrigin.x, -dc.surfaceOrigin.y, dc.surfaceWidth - dc.surfaceOrigin.x,
                               dc.surfaceHeight - dc.surfaceOrigin.y});
        case DcObject::Kind::Memory:
            // A memory DC without a bitmap has nothing to draw on, so its bounds are empty.
            return dc.state.bitmap ? Region(RECT{0, 0, dc.state.bitmap->width, dc.state.bitmap->height}) : Region();
        default:
            return Region(RECT{0, 0, GetDeviceCaps(reinterpret_cast<HDC>(dc.handle), HORZRES),
                               GetDeviceCaps(reinterpret_cast<HDC>(dc.handle), VERTRES)});
    }
}

// Everything the DC may draw on, in device coordinates.
Region EffectiveClip(const DcObject& dc) {
    // Worked out afresh on each call and not stored, so changes to the bitmap, visible region or
    // clip take effect at once.
    Region r = DeviceBounds(dc);
    if (dc.hasVisible) r.intersect(dc.visible);
    if (dc.state.hasClip) r.intersect(dc.state.clip);
    return r;
}

int ApplyClip(DcObject& dc, const Region& shape, int mode) {
    // The first clip operation starts from the whole device area, because having no region means
    // no restriction. Starting from an empty region would make both RGN_DIFF and RGN_AND yield
    // nothing.
    Region base = dc.state.hasClip ? dc.state.clip : DeviceBounds(dc);
    Region next;
    next.combine(base, shape, mode);
    dc.state.clip = next;
    dc.state.hasClip = true;
    // The result describes what can really be drawn on, including the visible region, not just the
    // stored clip.
    return EffectiveClip(dc).complexity();
}

// Under rotation or skew this is the bounding box of the transformed rectangle, not its exact
// shape.
Region LogicalRectToDevice(const DcObject& dc, int left, int top, int right, int bottom) {
    return Region(TransformRect(LogicalToDevice(dc), RECT{left, top, right, bottom}));
}

}  // namespace

extern "C" {

int SelectClipRgn(HDC hdc, HRGN hrgn) { return ExtSelectClipRgn(hdc, hrgn, RGN_COPY); }

int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
    Ref<DcObject> dc = LookupDc(hdc);
    // The range test relies on RGN_AND being the lowest mode value and RGN_COPY the highest.
    if (!dc || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    // A null region has a meaning only for RGN_COPY, where it removes the application's clip.
    // Clearing hasClip is what lifts the restriction, as an empty region with hasClip set would
    // block all drawing.
    if (!hrgn) {
        if (mode != RGN_COPY) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        dc->state.hasClip = false;
        dc->state.clip.clear();
        return EffectiveClip(*dc).complexity();
    }
    Ref<RegionObject> rgn = LookupAs<RegionObject>(hrgn);
    if (!rgn) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    // Copying ignores the previous clip, so it bypasses ApplyClip and its base region.
    if (mode == RGN_COPY) {
        dc->state.clip = rgn->region;
        dc->state.hasClip = true;
        return EffectiveClip(*dc).complexity();
    }
    return ApplyClip(*dc, rgn->region, mode);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return ERROR;
    return ApplyClip(*dc, LogicalRectToDevice(*dc, left, top, right, bottom), RGN_DIFF);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return ERROR;
    return ApplyClip(*dc, LogicalRectToDevice(*dc, left, top, right, bottom), RGN_AND);
}

int OffsetClipRgn(HDC hdc, int x, int y) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return ERROR;
    // The offset is applied in device units, without the logical transform. With no clip set there
    // is nothing to move.
    if (dc->state.hasClip) dc->state.clip.translate(x, y);
    return EffectiveClip(*dc).complexity();
}

int GetClipBox(HDC hdc, LPRECT lprect) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc || !lprect) return ERROR;
    Region clip = EffectiveClip(*dc);
    if (clip.isEmpty()) {
        *lprect = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    cairo_matrix_t toLogical = LogicalToDevice(*dc);
    // The clip is in device coordinates and the caller expects logical ones, so the transform is
    // inverted. A transform that collapses the plane, such as a zero scale, has no inverse and
    // ends in ERROR.
    if (cairo_matrix_invert(&toLogical) != CAIRO_STATUS_SUCCESS) return ERROR;
    *lprect = TransformRect(toLogical, clip.box());
    return clip.complexity();
}

int GetClipRgn(HDC hdc, HRGN hrgn) {
    Ref<DcObject> dc = LookupDc(hdc);
    Ref<RegionObject> rgn = LookupAs<RegionObject>(hrgn);
    if (!dc || !rgn) return -1;
    // Reports only the application's clip, in device coordinates: 0 means none is set and leaves
    // the caller's region untouched, 1 means it was copied.
    if (!dc->state.hasClip) return 0;
    rgn->region = dc->state.clip;
    return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    double dx = x, dy = y;
    cairo_matrix_t m = LogicalToDevice(*dc);
    cairo_matrix_transform_point(&m, &dx, &dy);
    // Rounds down so that a fractional negative position is not moved into pixel 0.
    return EffectiveClip(*dc).contains(static_cast<int>(std::floor(dx)), static_cast<int>(std::floor(dy)));
}

BOOL RectVisible(HDC hdc, const RECT* lprect) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc || !lprect) return FALSE;
    // The test uses the bounding box, so a rotated rectangle can count as visible when just an
    // empty corner of its box meets the clip.
    return EffectiveClip(*dc).overlaps(TransformRect(LogicalToDevice(*dc), *lprect));
}

}  // extern "C"
