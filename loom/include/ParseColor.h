// Colour literals: "#rrggbb[aa]", "rgb(r,g,b)" and "rgba(r,g,b,a)", without regard to case.
// Colours are 32 bits: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
#pragma once

#include <windows.h>

namespace LOOM {

// The value that means no colour; failed parses and undefined names give it.
constexpr DWORD kNoColor = 0x00FFFFFF;

// True and the colour when 3 or 4 components were read (alpha 255 when absent); false, out
// untouched, otherwise. Only the low 8 bits of each component count.
bool ParseColor(const wchar_t* text, DWORD& out);

}  // namespace LOOM
