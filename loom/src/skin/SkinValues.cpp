/*
 * Rescales lengths in 64-bit arithmetic, so the product cannot overflow, and clamps the result to
 * the int range.
 */
#include "SkinValues.h"

#include <algorithm>

namespace LOOM {

int ScaleLength(int length, int toScale, int fromScale) {
    if (fromScale <= 0) return length;
    long long scaled = static_cast<long long>(length) * toScale;
    long long half = fromScale / 2;
    // Halves round away from zero: 5 from 100 to 150 gives 8, and -5 gives -8.
    long long result = scaled >= 0 ? (scaled + half) / fromScale : -((-scaled + half) / fromScale);
    return static_cast<int>(std::clamp<long long>(result, -0x7FFFFFFF, 0x7FFFFFFF));
}

}  // namespace LOOM
