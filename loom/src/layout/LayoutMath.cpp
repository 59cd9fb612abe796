/*
 * Divides spare room in proportion to weight and adds each share to its length.
 */
#include "LayoutMath.h"

#include <cmath>

namespace LOOM {

void DistributeByWeight(long long spare, const std::vector<float>& weights, std::vector<int>& lengths) {
    float total = 0.0f;
    for (float w : weights) {
        if (w > 0) total += w;
    }
    double remainder = static_cast<double>(spare);
    for (size_t i = 0; i < weights.size() && i < lengths.size(); ++i) {
        if (std::fabs(total) < 1e-8f) break;
        float w = weights[i];
        if (w <= 0) continue;
        // Dividing what is left by the weight that is left makes later shares absorb earlier
        // rounding: 10 over weights 1, 1, 1 gives 3, 4, 3.
        long long share = static_cast<long long>(remainder * w / total + 0.5);
        lengths[i] = ClampLayout(static_cast<long long>(lengths[i]) + share);
        total -= w;
        remainder -= static_cast<double>(share);
    }
}

}  // namespace LOOM
