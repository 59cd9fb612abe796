// a x b / c rounded to the nearest integer (halves away from zero), as the system's MulDiv;
// -1 when c is 0.
#pragma once

#include <cstdint>

namespace LOOM {

inline int MulDivRound(int a, int b, int c) {
    if (c == 0) return -1;
    int64_t p = static_cast<int64_t>(a) * b;
    bool negative = (p < 0) != (c < 0);
    int64_t ap = p < 0 ? -p : p;
    int64_t ac = c < 0 ? -static_cast<int64_t>(c) : c;
    int64_t q = (ap + ac / 2) / ac;
    return static_cast<int>(negative ? -q : q);
}

}  // namespace LOOM
