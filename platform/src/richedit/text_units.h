// The text services count text in UTF-16 units, as the messages do; the program hands wide
// (UTF-32) strings, and the layout reads UTF-8. These convert between the three.
#pragma once

#include <string>

namespace platform_richedit {

// Wide text to UTF-16; code points above U+FFFF become surrogate pairs, a lone surrogate
// stays one unit.
std::u16string WideToUnits(const wchar_t* text, size_t count);
// UTF-16 to wide; pairs are joined, a lone surrogate is kept as it is.
std::wstring UnitsToWide(const std::u16string& units, size_t from, size_t count);
// UTF-8 to UTF-16 (invalid bytes become U+FFFD).
std::u16string Utf8ToUnits(const std::string& utf8);
// UTF-16 to UTF-8 (lone surrogates become U+FFFD).
std::string UnitsToUtf8(const std::u16string& units);

inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace platform_richedit
