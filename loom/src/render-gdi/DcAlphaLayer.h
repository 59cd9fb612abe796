// A short-lived layer for one GDI drawing operation on a 32-bit target with meaningful alpha:
// the operation draws into the layer, and only the pixels it drew are blended onto the
// target, with the operation's alpha. Elsewhere the target keeps its colour and alpha.
#pragma once

#include <windows.h>

namespace LOOM {

// A layer's pixels and memory DC kept by a render target between drawing calls, so that a
// call does not make and free them each time. Grows to the largest layer asked for, up to
// kMaxPixels; larger layers are made for their call alone.
class LayerCache {
public:
    static constexpr long kMaxPixels = 1 << 20;

    LayerCache() = default;
    ~LayerCache();
    LayerCache(const LayerCache&) = delete;
    LayerCache& operator=(const LayerCache&) = delete;

    // Pixels of at least width x height; false when the cache does not take that size.
    bool Reserve(HDC reference, int width, int height);
    HDC dc() const { return dc_; }
    DWORD* bits() const { return bits_; }
    int stride() const { return width_; }

private:
    HDC dc_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    DWORD* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

class DcAlphaLayer {
public:
    // rect in the target's logical coordinates; copy: start from the target's pixels, so that
    // antialiased edges are drawn against the real background.
    DcAlphaLayer(HDC target, const RECT& rect, BYTE alpha, bool copy, LayerCache* cache = nullptr);
    ~DcAlphaLayer();
    DcAlphaLayer(const DcAlphaLayer&) = delete;
    DcAlphaLayer& operator=(const DcAlphaLayer&) = delete;

    // Null when no part of the rectangle can show (empty, or outside the target's clip) or the
    // layer could not be made: draw nothing then.
    HDC dc() const { return layerDc_; }

private:
    HDC target_;
    RECT rect_;
    int width_;
    int height_;
    BYTE alpha_;
    bool cached_ = false;
    HBITMAP dib_ = nullptr;
    DWORD* bits_ = nullptr;
    int stride_ = 0;
    HDC layerDc_ = nullptr;
    HGDIOBJ oldLayerBitmap_ = nullptr;
    HGDIOBJ targetPen_ = nullptr;
    HGDIOBJ targetBrush_ = nullptr;
    HGDIOBJ targetFont_ = nullptr;
};

}  // namespace LOOM
