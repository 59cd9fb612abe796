// Arithmetic the linear and grid layouts share.
#pragma once

#include <algorithm>
#include <vector>

namespace LOOM {

// Coordinates and lengths stay inside this range however many large children add up.
constexpr long long kLayoutLimit = 0x10000000 - 1;

inline int ClampLayout(long long value) { return static_cast<int>(std::clamp(value, -kLayoutLimit, kLayoutLimit)); }

// Shares spare room among lengths by weight, in order: each positive weight w gets
// trunc(remainder x w / total + 0.5) while the remaining total is not 0; the total and the
// remainder then shrink by what was handed out.
void DistributeByWeight(long long spare, const std::vector<float>& weights, std::vector<int>& lengths);

// Where a piece of the given size starts inside an area: centred for gravity 1, at the end
// for 2, at the start otherwise.
inline int GravityOffset(int gravity, int area, int size) {
    if (gravity == 1) return (area - size) / 2;
    if (gravity == 2) return area - size;
    return 0;
}

}  // namespace LOOM
