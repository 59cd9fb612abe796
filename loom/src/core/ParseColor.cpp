/*
 * Turns "#rrggbb", "#rrggbbaa", "rgb(r,g,b)" and "rgba(r,g,b,a)" text into a DWORD with red in the
 * lowest byte and alpha in the highest. ParseColor lowercases the text, picks the form by its
 * prefix and lets FieldScanner read the components in order. Text after the last component is not
 * looked at, so the closing parenthesis may be missing.
 */
#include "ParseColor.h"

#include <cwchar>
#include <cwctype>
#include <string>

namespace LOOM {

namespace {

// The scanf field rules the literals are read with: "%02x" takes up to two hexadecimal
// digits, "%d" an optionally signed decimal, both after skipping blanks.
class FieldScanner {
public:
    explicit FieldScanner(const std::wstring& text) : text_(text) {}

    bool Literal(wchar_t c) {
        if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
        return false;
    }

    bool Hex2(int* value) {
        SkipBlanks();
        int digits = 0;
        int v = 0;
        while (digits < 2 && pos_ < text_.size() && std::iswxdigit(static_cast<wint_t>(text_[pos_]))) {
            wchar_t c = text_[pos_++];
            v = v * 16 + (c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10);
            ++digits;
        }
        if (!digits) return false;
        *value = v;
        return true;
    }

    bool Decimal(int* value) {
        SkipBlanks();
        size_t start = pos_;
        bool negative = false;
        if (pos_ < text_.size() && (text_[pos_] == L'+' || text_[pos_] == L'-')) negative = text_[pos_++] == L'-';
        // Unsigned, so that too many digits wrap around instead of overflowing a signed value.
        unsigned int v = 0;
        bool digits = false;
        while (pos_ < text_.size() && text_[pos_] >= L'0' && text_[pos_] <= L'9') {
            v = v * 10 + static_cast<unsigned int>(text_[pos_++] - L'0');
            digits = true;
        }
        if (!digits) {
            // Gives back the skipped blanks and sign, so a failed read consumes nothing.
            pos_ = start;
            return false;
        }
        *value = static_cast<int>(negative ? 0u - v : v);
        return true;
    }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && std::iswspace(static_cast<wint_t>(text_[pos_]))) ++pos_;
    }

    // Held by reference, so the string must outlive the scanner.
    const std::wstring& text_;
    size_t pos_ = 0;
};

// Reads up to fields components after the prefix; returns how many were read.
int ScanComponents(FieldScanner& scan, bool hex, int fields, int* out) {
    int read = 0;
    for (; read < fields; ++read) {
        // Decimal components need a comma directly after the previous digits; hexadecimal pairs
        // run together.
        if (read > 0 && !hex && !scan.Literal(L',')) break;
        if (!(hex ? scan.Hex2(&out[read]) : scan.Decimal(&out[read]))) break;
    }
    return read;
}

}  // namespace

bool ParseColor(const wchar_t* text, DWORD& out) {
    if (!text) return false;
    std::wstring lower(text);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));

    // Alpha stays 255, opaque, when the text gives none.
    int rgba[4] = {255, 255, 255, 255};
    int read;
    FieldScanner scan(lower);
    if (lower.compare(0, 1, L"#") == 0) {
        scan.Literal(L'#');
        read = ScanComponents(scan, true, 4, rgba);
    } else if (lower.compare(0, 4, L"rgba") == 0) {
        // This form is tested before "rgb", which is a prefix of it.
        for (wchar_t c : std::wstring(L"rgba(")) {
            if (!scan.Literal(c)) return false;
        }
        read = ScanComponents(scan, false, 4, rgba);
    } else if (lower.compare(0, 3, L"rgb") == 0) {
        for (wchar_t c : std::wstring(L"rgb(")) {
            if (!scan.Literal(c)) return false;
        }
        read = ScanComponents(scan, false, 3, rgba);
    } else {
        return false;
    }
    // Short forms fail here: "#f00" reads as f0 and 0, just two components.
    if (read < 3) return false;
    // Values are cut to their low byte, so 300 becomes 44. "#ff8000" gives 0xFF0080FF.
    out = (static_cast<DWORD>(rgba[3] & 0xFF) << 24) | (static_cast<DWORD>(rgba[2] & 0xFF) << 16) |
          (static_cast<DWORD>(rgba[1] & 0xFF) << 8) | static_cast<DWORD>(rgba[0] & 0xFF);
    return true;
}

}  // namespace LOOM
