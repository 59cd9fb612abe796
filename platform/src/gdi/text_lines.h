// DrawText's rules for turning a text into lines: mnemonic prefixes, line breaks, word
// wrapping and ellipses. Runs under TextLock.
#pragma once

#include <windows.h>

#include <pango/pango.h>

#include <string>
#include <vector>

#include "gdi_objects.h"

namespace platform_gdi {

struct TextLine {
    std::string utf8;
    // The mnemonic character's bytes in this line, -1 when it is not in the line.
    int underlineByte = -1;
    int underlineLength = 0;
    int width = 0;
};

struct DisplayText {
    std::string utf8;
    int underlineByte = -1;
    int underlineLength = 0;
};

// Applies the prefix rules unless DT_NOPREFIX: "&&" shows one ampersand, "&x" shows x
// underlined (the last such character; not underlined with DT_HIDEPREFIX), a lone "&" at
// the end disappears. With DT_SINGLELINE, carriage returns and line feeds are dropped.
DisplayText PrepareDrawText(const wchar_t* text, size_t count, UINT format);

// Lines at CR, LF or CR LF (unless DT_SINGLELINE); with DT_WORDBREAK each line wraps at word
// boundaries to `width`. A word wider than `width` is broken between characters, or kept
// whole for the ellipsis to cut when an ellipsis format is given. Widths are measured.
std::vector<TextLine> BreakLines(PangoLayout* scratch, FontObject& font, const DisplayText& text, UINT format,
                                 int width);

// Cuts a line wider than `width` at a character boundary so that it ends in "..." and fits.
void Ellipsize(PangoLayout* scratch, FontObject& font, TextLine& line, int width);

// Measures (and keeps) the width of a line.
void MeasureLine(PangoLayout* scratch, FontObject& font, TextLine& line);

}  // namespace platform_gdi
