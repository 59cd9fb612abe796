#include "DcAlphaLayer.h"

#include <algorithm>

#include "RenderObjects_GDI.h"

namespace LOOM {

LayerCache::~LayerCache() {
    if (!dc_) return;
    ::SelectObject(dc_, oldBitmap_);
    DeleteDC(dc_);
    DeleteObject(dib_);
}

bool LayerCache::Reserve(HDC reference, int width, int height) {
    if (dc_ && width <= width_ && height <= height_) return true;
    const int w = std::max(width, width_), h = std::max(height, height_);
    if (static_cast<long long>(w) * h > kMaxPixels) return false;
    void* bits = nullptr;
    HBITMAP dib = CreateDIB32(w, h, &bits);
    if (!dib) return false;
    if (!dc_) {
        dc_ = CreateCompatibleDC(reference);
        if (!dc_) {
            DeleteObject(dib);
            return false;
        }
        SetBkMode(dc_, TRANSPARENT);
        oldBitmap_ = ::SelectObject(dc_, dib);
    } else {
        ::SelectObject(dc_, dib);
        DeleteObject(dib_);
    }
    dib_ = dib;
    bits_ = static_cast<DWORD*>(bits);
    width_ = w;
    height_ = h;
    return true;
}

namespace {

// The part of rect that can show on the target: a repaint clipped to a small area pays for that
// area, not for the whole shape. A pixel more on each side absorbs rounding under a transform.
RECT VisiblePart(HDC target, const RECT& rect) {
    RECT box{};
    const int kind = GetClipBox(target, &box);
    if (kind == ERROR) return rect;
    if (kind == NULLREGION) return RECT{};
    InflateRect(&box, 1, 1);
    RECT part{};
    if (!IntersectRect(&part, &rect, &box)) return RECT{};
    return part;
}

}  // namespace

DcAlphaLayer::DcAlphaLayer(HDC target, const RECT& rect, BYTE alpha, bool copy, LayerCache* cache)
    : target_(target), rect_(VisiblePart(target, rect)), alpha_(alpha) {
    width_ = rect_.right - rect_.left;
    height_ = rect_.bottom - rect_.top;
    if (width_ <= 0 || height_ <= 0) return;
    if (cache && cache->Reserve(target, width_, height_)) {
        cached_ = true;
        layerDc_ = cache->dc();
        bits_ = cache->bits();
        stride_ = cache->stride();
    } else {
        void* bits = nullptr;
        dib_ = CreateDIB32(width_, height_, &bits);
        if (!dib_) return;
        bits_ = static_cast<DWORD*>(bits);
        stride_ = width_;
        layerDc_ = CreateCompatibleDC(target);
        if (!layerDc_) {
            DeleteObject(dib_);
            dib_ = nullptr;
            return;
        }
        SetBkMode(layerDc_, TRANSPARENT);
        oldLayerBitmap_ = ::SelectObject(layerDc_, dib_);
    }
    SetViewportOrgEx(layerDc_, -rect_.left, -rect_.top, nullptr);

    // The target's pen, brush and font move to the layer for the duration.
    targetPen_ = ::SelectObject(target, GetStockObject(BLACK_PEN));
    targetBrush_ = ::SelectObject(target, GetStockObject(BLACK_BRUSH));
    targetFont_ = ::SelectObject(target, GetStockObject(DEFAULT_GUI_FONT));
    ::SelectObject(layerDc_, targetPen_);
    ::SelectObject(layerDc_, targetBrush_);
    ::SelectObject(layerDc_, targetFont_);
    ::SetTextColor(layerDc_, ::GetTextColor(target));

    if (copy) ::BitBlt(layerDc_, rect_.left, rect_.top, width_, height_, target, rect_.left, rect_.top, SRCCOPY);
    const int w = width_, h = height_;
    const size_t stride = static_cast<size_t>(stride_);
    DWORD* const bits = bits_;
    for (int y = 0; y < h; ++y) {
        DWORD* row = bits + static_cast<size_t>(y) * stride;
        if (copy) {
            for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
        } else {
            std::fill(row, row + w, 0xFF000000u);
        }
    }
}

DcAlphaLayer::~DcAlphaLayer() {
    if (!layerDc_) return;
    // What GDI drew has alpha 0 now; everything else still has 255. Only the box around the
    // drawn pixels needs blending: the rest of the layer is transparent.
    // Locals: the pixel stores could otherwise alias the members and defeat vectorising.
    const int w = width_, h = height_;
    const size_t stride = static_cast<size_t>(stride_);
    DWORD* const bits = bits_;
    int left = w, right = 0, top = h, bottom = 0;
    for (int y = 0; y < h; ++y) {
        DWORD* row = bits + static_cast<size_t>(y) * stride;
        DWORD any = 0;
        for (int x = 0; x < w; ++x) {
            const DWORD v = row[x];
            const DWORD drawn = (v >> 24) == 0 ? 0xFFFFFFFFu : 0;
            const DWORD out = (v | 0xFF000000u) & drawn;
            row[x] = out;
            any |= out;
        }
        if (!any) continue;
        int first = 0, last = w - 1;
        while (!row[first]) ++first;
        while (!row[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (right > left) {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha_, AC_SRC_ALPHA};
        ::AlphaBlend(target_, rect_.left + left, rect_.top + top, right - left, bottom - top, layerDc_,
                     rect_.left + left, rect_.top + top, right - left, bottom - top, blend);
    }
    ::SelectObject(target_, targetPen_);
    ::SelectObject(target_, targetBrush_);
    ::SelectObject(target_, targetFont_);
    if (cached_) {
        // The cached DC keeps no hold on the target's objects.
        ::SelectObject(layerDc_, GetStockObject(BLACK_PEN));
        ::SelectObject(layerDc_, GetStockObject(BLACK_BRUSH));
        ::SelectObject(layerDc_, GetStockObject(DEFAULT_GUI_FONT));
        return;
    }
    ::SelectObject(layerDc_, oldLayerBitmap_);
    DeleteDC(layerDc_);
    DeleteObject(dib_);
}

}  // namespace LOOM
