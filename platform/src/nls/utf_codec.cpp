/*
 * Converts text between UTF-8 and wide strings, one code point at a time. Each string loop moves
 * on by the number of input units its reader reports as used, which is at least one, so malformed
 * input cannot stall it. What cannot be read becomes kReplacementChar and marks the result
 * invalid, and conversion goes on. Output units are counted even when the buffer is null or full,
 * so one call can measure and a second can fill.
 */
#include <platform/utf_codec.h>

namespace platform_nls {

namespace {

bool InRange(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

}  // namespace

// Needs at least one byte, since the lead is read before available is looked at.
char32_t DecodeUtf8(const unsigned char* text, size_t available, size_t* used, bool* valid) {
    unsigned char lead = text[0];
    *used = 1;
    *valid = true;
    if (lead < 0x80) return lead;

    int extra;
    char32_t cp;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 are refused as leads because they could only begin overlong forms of ASCII.
    if (InRange(lead, 0xC2, 0xDF)) {
        extra = 1, cp = lead & 0x1F;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        extra = 2, cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;        // no overlong forms
        else if (lead == 0xED) hi = 0x9F;   // no surrogates
    } else if (InRange(lead, 0xF0, 0xF4)) {
        extra = 3, cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        else if (lead == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
    } else {
        *valid = false;
        return kReplacementChar;
    }
    // The maximal valid prefix of a broken sequence is replaced as one unit.
    for (int i = 1; i <= extra; ++i) {
        if (static_cast<size_t>(i) >= available) {
            *valid = false;
            *used = static_cast<size_t>(i);
            return kReplacementChar;
        }
        unsigned char b = text[i];
        // Only the second byte has the narrowed range. ED A0 80 fails at i = 1, so ED alone is
        // used up, and A0 and 80 then each fail as leads: three replacements.
        bool ok = i == 1 ? InRange(b, lo, hi) : InRange(b, 0x80, 0xBF);
        if (!ok) {
            *valid = false;
            *used = static_cast<size_t>(i);
            return kReplacementChar;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    *used = static_cast<size_t>(extra) + 1;
    return cp;
}

// Writes up to four bytes without a bound of its own, so out must have room for four.
size_t EncodeUtf8(char32_t cp, char* out) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

char32_t ReadWide(const wchar_t* text, size_t available, size_t* used, bool* valid) {
    auto c = static_cast<char32_t>(static_cast<uint32_t>(text[0]));
    *used = 1;
    *valid = true;
    if (c >= 0xD800 && c <= 0xDBFF && available > 1) {
        auto low = static_cast<char32_t>(static_cast<uint32_t>(text[1]));
        if (low >= 0xDC00 && low <= 0xDFFF) {
            *used = 2;
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    // A surrogate that found no partner uses one unit, so the unit after it is read afresh.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        *valid = false;
        return kReplacementChar;
    }
    return c;
}

CodecResult Utf8ToWide(const char* in, size_t length, wchar_t* out, size_t capacity) {
    CodecResult r;
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    for (size_t pos = 0; pos < length;) {
        size_t used;
        bool valid;
        char32_t cp = DecodeUtf8(bytes + pos, length - pos, &used, &valid);
        if (!valid) r.invalid = true;
        // A code point takes one output unit whatever its size; only utf16Units counts those from
        // 0x10000 up as two.
        if (out && r.units < capacity) out[r.units] = static_cast<wchar_t>(cp);
        ++r.units;
        r.utf16Units += cp >= 0x10000 ? 2 : 1;
        pos += used;
    }
    return r;
}

CodecResult WideToUtf8(const wchar_t* in, size_t length, char* out, size_t capacity) {
    CodecResult r;
    for (size_t pos = 0; pos < length;) {
        size_t used;
        bool valid;
        char32_t cp = ReadWide(in + pos, length - pos, &used, &valid);
        if (!valid) r.invalid = true;
        char bytes[4];
        size_t n = EncodeUtf8(cp, bytes);
        for (size_t k = 0; k < n; ++k) {
            // The limit holds byte by byte, so a full buffer may end inside a sequence; units
            // above capacity shows it.
            if (out && r.units + k < capacity) out[r.units + k] = bytes[k];
        }
        r.units += n;
        r.utf16Units += cp >= 0x10000 ? 2 : 1;
        pos += used;
    }
    return r;
}

}  // namespace platform_nls
