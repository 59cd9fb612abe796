/*
 * Converts text between UTF-16 units, wide strings and UTF-8, one code point at a time. Input that
 * is malformed never stops a conversion: between UTF-16 and wide a lone surrogate passes through
 * unchanged, while the way to UTF-8 replaces it with U+FFFD.
 */
#include "text_units.h"

#include <platform/utf_codec.h>

namespace platform_richedit {

namespace {

void AppendCodePoint(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
        // U+1F600 less 0x10000 is 0xF600: the top ten bits (0x3D) give 0xD83D, the low ten (0x200)
        // give 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else if (cp > 0x10FFFF) {
        out.push_back(0xFFFD);
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

}  // namespace

std::u16string WideToUnits(const wchar_t* text, size_t count) {
    std::u16string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) AppendCodePoint(out, static_cast<char32_t>(text[i]));
    return out;
}

std::wstring UnitsToWide(const std::u16string& units, size_t from, size_t count) {
    std::wstring out;
    const size_t end = from + count < units.size() ? from + count : units.size();
    out.reserve(end - from);
    for (size_t i = from; i < end; ++i) {
        char16_t u = units[i];
        // The bound is the end of the range, not of the text: a pair cut by the range yields its
        // high half alone.
        if (IsHighSurrogate(u) && i + 1 < end && IsLowSurrogate(units[i + 1])) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

std::u16string Utf8ToUnits(const std::string& utf8) {
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t left = utf8.size();
    while (left > 0) {
        size_t used = 0;
        bool valid = true;
        char32_t cp = platform_nls::DecodeUtf8(p, left, &used, &valid);
        // At least one byte is consumed each round, or the loop would never end.
        if (used == 0) used = 1;
        AppendCodePoint(out, cp);
        p += used;
        left -= used;
    }
    return out;
}

std::string UnitsToUtf8(const std::u16string& units) {
    std::string out;
    out.reserve(units.size());
    char buffer[4];
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            cp = 0x10000 + ((units[i] - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // UTF-8 has no form for a surrogate on its own.
            cp = 0xFFFD;
        }
        out.append(buffer, platform_nls::EncodeUtf8(cp, buffer));
    }
    return out;
}

}  // namespace platform_richedit
