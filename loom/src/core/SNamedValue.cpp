/*
 * Turns attribute text into a colour, string or dimension. Text with the matching prefix is looked
 * up by name in the table, while other text is taken as a literal value. An unknown name gives the
 * empty value and is not retried as a literal.
 */
#include "SNamedValue.h"

namespace LOOM {

namespace {

// The text after prefix when text starts with it (exact, case-sensitive), else null.
const wchar_t* AfterPrefix(const wchar_t* text, const wchar_t* prefix) {
    // Shorter text differs at its terminator, so text + n stays inside the string. "@color/red"
    // gives "red", and "@color/" alone gives an empty name, not null.
    size_t n = std::wcslen(prefix);
    return std::wcsncmp(text, prefix, n) == 0 ? text + n : nullptr;
}

}  // namespace

DWORD SNamedColor::Get(const wchar_t* text) const {
    if (!text) return kNoColor;
    if (const wchar_t* name = AfterPrefix(text, L"@color/")) {
        const DWORD* value = Find(name);
        return value ? *value : kNoColor;
    }
    DWORD colour = kNoColor;
    return ParseColor(text, colour) ? colour : kNoColor;
}

TStringT<wchar_t> SNamedString::Get(const wchar_t* text) const {
    if (!text || !*text) return TStringT<wchar_t>();
    if (const wchar_t* name = AfterPrefix(text, L"@string/")) {
        const TStringT<wchar_t>* value = Find(name);
        return value ? *value : TStringT<wchar_t>();
    }
    return TStringT<wchar_t>(text);
}

SLayoutSize SNamedDimension::Get(const wchar_t* text) const {
    if (!text) return SLayoutSize();
    if (const wchar_t* name = AfterPrefix(text, L"@dim/")) {
        const SLayoutSize* value = Find(name);
        return value ? *value : SLayoutSize();
    }
    return SLayoutSize(text);
}

}  // namespace LOOM
