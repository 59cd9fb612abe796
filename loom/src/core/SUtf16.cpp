/*
 * Measures and compares wide strings by their UTF-16 units even where wchar_t holds whole code
 * points, so lengths and sort order do not depend on its width.
 */
#include "SUtf16.h"

#include <cstdint>

namespace LOOM {

namespace {

bool IsSupplementary(uint32_t c) { return c >= 0x10000 && c <= 0x10FFFF; }

// The first UTF-16 unit of a character, then (for a pair) the second.
uint32_t FirstUnit(uint32_t c) { return IsSupplementary(c) ? 0xD800 + ((c - 0x10000) >> 10) : c; }
uint32_t SecondUnit(uint32_t c) { return IsSupplementary(c) ? 0xDC00 + ((c - 0x10000) & 0x3FF) : 0; }

}  // namespace

int Utf16Length(const wchar_t* text) {
    int n = 0;
    for (; *text; ++text) n += IsSupplementary(static_cast<uint32_t>(*text)) ? 2 : 1;
    return n;
}

int CompareUtf16(const wchar_t* a, const wchar_t* b) {
    for (;; ++a, ++b) {
        auto ca = static_cast<uint32_t>(*a);
        auto cb = static_cast<uint32_t>(*b);
        if (ca == cb) {
            if (ca == 0) return 0;
            continue;
        }
        // U+10000 starts with the unit D800 and so sorts before U+E000, although its code point is
        // higher.
        uint32_t ua = FirstUnit(ca);
        uint32_t ub = FirstUnit(cb);
        // U+10000 and U+10001 share D800, so DC00 against DC01 decides.
        if (ua == ub) ua = SecondUnit(ca), ub = SecondUnit(cb);
        return ua < ub ? -1 : 1;
    }
}

}  // namespace LOOM
