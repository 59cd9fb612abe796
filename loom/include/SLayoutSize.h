// A size in a layout: a number with a unit, or one of the sentinels wrap content (-1), match
// parent (-2) and invalid (-3) held in the number.
#pragma once

#include "TStringT.h"

namespace LOOM {

// Floats are equal when they differ by less than 1e-8.
bool IsFloatEqual(float a, float b);

class SLayoutSize {
public:
    enum Unit { px = 0, dp = 1, dip = 2, sp = 3 };

    SLayoutSize() = default;
    SLayoutSize(float value, int unit) : value_(value), unit_(unit) {}
    explicit SLayoutSize(const wchar_t* text) { Parse(text); }

    void Set(float value, int unit) {
        value_ = value;
        unit_ = unit;
    }
    // Reads the number at the start of the text and the unit it ends with (px when none);
    // an empty text changes nothing.
    void Parse(const wchar_t* text);

    void SetWrapContent() { value_ = -1.0f; }
    void SetMatchParent() { value_ = -2.0f; }
    void SetInvalid() { value_ = -3.0f; }

    bool IsWrapContent() const { return IsFloatEqual(value_, -1.0f); }
    bool IsMatchParent() const { return IsFloatEqual(value_, -2.0f); }
    bool IsValid() const { return !IsFloatEqual(value_, -3.0f); }
    bool IsZero() const { return IsFloatEqual(value_, 0.0f); }
    bool IsSpecified() const { return value_ >= 0.0f; }

    // Pixels at a display scale in percent: -2 match parent, -1 wrap content, px truncated,
    // other units floor(scale x value / 100 + 0.5).
    int ToPixels(int scale) const;

    float GetValue() const { return value_; }
    int GetUnit() const { return unit_; }

private:
    float value_ = 0.0f;
    int unit_ = px;
};

// Reads a number the way the C runtime's _wtof does (leading blanks, sign, digits, decimal
// point, exponent; it stops at the first other character); 0 when the text starts with none.
// *end receives the first character not read.
double ReadLeadingNumber(const wchar_t* text, const wchar_t** end = nullptr);

}  // namespace LOOM
