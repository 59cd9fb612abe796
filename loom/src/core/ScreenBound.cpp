/*
 * Limits pixel sizes to the screen and font sizes to a fixed largest value, logging a warning
 * whenever it has to change one.
 */
#include "ScreenBound.h"

#include <windows.h>

#include <algorithm>

#include "SLog.h"

namespace LOOM {

namespace {

// Without a screen (none configured yet) the side of a large one stands for it.
constexpr int kScreenSideWithoutScreen = 4096;

int ScreenSide(ScreenAxis axis) {
    const int side = ::GetSystemMetrics(axis == ScreenAxis::kWidth ? SM_CXVIRTUALSCREEN : SM_CYVIRTUALSCREEN);
    return side > 0 ? side : kScreenSideWithoutScreen;
}

}  // namespace

// The range is symmetric, so a negative size keeps its sign: on a virtual screen 1920 wide, -5000
// becomes -1920 and 1000 passes unchanged.
int BoundToScreen(int pixels, ScreenAxis axis, const char* attribute) {
    const int side = ScreenSide(axis);
    const int bounded = std::clamp(pixels, -side, side);
    if (bounded != pixels) {
        LOOM_LOG(kLogWarning, "LOOM::BoundToScreen", "%s of %d pixels is larger than the screen: %d used",
                 attribute ? attribute : "a size", pixels, bounded);
    }
    return bounded;
}

// Only the upper end is limited; zero and negative sizes pass through.
int BoundFontSize(int pixels, const char* attribute) {
    if (pixels <= kLargestFontSize) return pixels;
    LOOM_LOG(kLogWarning, "LOOM::BoundFontSize", "%s of %d pixels is larger than any text: %d used",
             attribute ? attribute : "a font size", pixels, kLargestFontSize);
    return kLargestFontSize;
}

}  // namespace LOOM
