#include "SLayoutSize.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <string>

namespace LOOM {

namespace {

const wchar_t* const kUnitNames[] = {L"px", L"dp", L"dip", L"sp"};

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool EndsWithNoCase(const wchar_t* text, size_t length, const wchar_t* suffix) {
    size_t n = std::wcslen(suffix);
    return length >= n && _wcsnicmp(text + length - n, suffix, n) == 0;
}

}  // namespace

bool IsFloatEqual(float a, float b) {
    return std::fabs(static_cast<float>(static_cast<double>(a) - static_cast<double>(b))) < 1e-8f;
}

double ReadLeadingNumber(const wchar_t* text, const wchar_t** end) {
    const wchar_t* p = text;
    while (*p == L' ' || (*p >= L'\t' && *p <= L'\r')) ++p;
    std::string number;
    if (*p == L'+' || *p == L'-') number += static_cast<char>(*p++);
    bool digits = false;
    while (IsDigit(*p)) number += static_cast<char>(*p++), digits = true;
    if (*p == L'.') {
        number += '.';
        ++p;
        while (IsDigit(*p)) number += static_cast<char>(*p++), digits = true;
    }
    if (!digits) {
        if (end) *end = text;
        return 0.0;
    }
    // An exponent counts only when digits follow it.
    if (*p == L'e' || *p == L'E') {
        const wchar_t* q = p + 1;
        std::string exponent = "e";
        if (*q == L'+' || *q == L'-') exponent += static_cast<char>(*q++);
        if (IsDigit(*q)) {
            while (IsDigit(*q)) exponent += static_cast<char>(*q++);
            number += exponent;
            p = q;
        }
    }
    if (end) *end = p;
    const char* first = number.c_str();
    if (*first == '+') ++first;
    double value = 0.0;
    auto result = std::from_chars(first, number.c_str() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large overflows to infinity, too small underflows to zero, as the runtime does.
        bool tiny = number.find("e-") != std::string::npos;
        return tiny ? 0.0 : (number[0] == '-' ? -HUGE_VAL : HUGE_VAL);
    }
    return value;
}

void SLayoutSize::Parse(const wchar_t* text) {
    if (!text || !*text) return;
    size_t length = std::wcslen(text);
    unit_ = px;
    for (int i = 0; i < 4; ++i) {
        if (EndsWithNoCase(text, length, kUnitNames[i])) {
            unit_ = i;
            break;
        }
    }
    value_ = static_cast<float>(ReadLeadingNumber(text));
}

namespace {

// A size written with more digits than any screen has pixels stays a size sums of a few can
// still hold; one that is not a number counts as none.
int ClampedPixels(float pixels) {
    constexpr float kLimit = 16777216.0f;
    if (!(pixels == pixels)) return 0;
    return static_cast<int>(std::clamp(pixels, -kLimit, kLimit));
}

}  // namespace

int SLayoutSize::ToPixels(int scale) const {
    if (IsMatchParent()) return -2;
    if (IsWrapContent()) return -1;
    if (unit_ == px) return ClampedPixels(value_);
    return ClampedPixels(std::floor(static_cast<float>(scale) * value_ / 100.0f + 0.5f));
}

}  // namespace LOOM
