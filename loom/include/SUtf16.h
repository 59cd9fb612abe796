// Wide text is UTF-32 in memory; where the framework counts or orders text as UTF-16 units
// (name limits, sorted tables) it uses these.
#pragma once

namespace LOOM {

// Length in UTF-16 units: a character outside the basic plane counts 2.
int Utf16Length(const wchar_t* text);

// Ordinal comparison in UTF-16 unit order (characters outside the basic plane sort between
// U+D7FF and U+E000, as their surrogates do): negative, 0 or positive.
int CompareUtf16(const wchar_t* a, const wchar_t* b);

}  // namespace LOOM
