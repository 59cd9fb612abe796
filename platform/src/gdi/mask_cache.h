// Coverage masks of shapes kept between drawing calls: an animation repaints the same shapes
// under the same clip many times a second, and rasterising them again costs more than the fill.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>

#include "paint.h"

namespace platform_gdi {

// Everything a shape's mask depends on: what it is, its logical geometry, the transform and
// the mask's box on the surface.
using MaskKey = std::array<double, 24>;

// The mask of key over box: one kept from an earlier call on this thread, or drawn now by draw
// (given a valid mask; it fills and flushes it) and kept when keep is true. Masks not kept
// (large ones too) are drawn into owned. Null when no mask can be made.
const Mask* CachedMask(bool keep, const MaskKey& key, const RECT& box, const std::function<void(Mask&)>& draw,
                       std::unique_ptr<Mask>& owned);

}  // namespace platform_gdi
