// Fonts and shaping: pango over the fontconfig configuration the program ships with (see
// font_config.h), so that which face draws a text does not depend on the fonts of the machine. Everything
// here runs under TextLock: pango's font map and contexts are not shared across threads.
#pragma once

#include <windows.h>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <mutex>
#include <string>
#include <vector>

#include "gdi_objects.h"

namespace platform_gdi {

class TextLock {
public:
    TextLock();
    ~TextLock();
    TextLock(const TextLock&) = delete;
    TextLock& operator=(const TextLock&) = delete;
};

// Our fontconfig configuration.
FcConfig* TextConfig();

// The shaping context: antialiased grey text, or aliased for NONANTIALIASED_QUALITY fonts.
PangoContext* TextContext(bool antialias);

// The font's pango description and metrics, built on first use.
const PangoFontDescription* FontDescription(FontObject& font);
const FontMetrics& Metrics(FontObject& font);

// A layout in the font (underline and strike-out of the font applied to all of the text).
// The caller owns it.
PangoLayout* NewLayout(FontObject& font, const std::string& utf8);
// Sets the text and keeps the font's own attributes; underlines [underlineByte, +length)
// when underlineByte >= 0.
void SetLayoutText(PangoLayout* layout, FontObject& font, const std::string& utf8, int underlineByte = -1,
                   int underlineLength = 0);

// Pixels in pango units, clamped to what those units can hold: windows and layouts can hand
// the text layer any coordinate, and pango keeps them in a signed 32-bit count of 1/1024 px.
int ToPangoUnits(int pixels);

// Logical width of a laid-out single line, in pixels.
int LineWidth(PangoLayout* layout);

// Wide text (UTF-32 in wchar_t) to UTF-8; code points that are not characters become U+FFFD.
std::string ToUtf8(const wchar_t* text, size_t count);
// UTF-8 byte length of one wide character, as ToUtf8 writes it.
int Utf8Length(wchar_t c);

// Where a text may break into lines and where its characters and words start: one attribute
// per character plus one for the end, by the break rules of each script (spaces between
// words, dictionaries where a script writes none, any character in CJK text).
struct LineBreaks {
    std::vector<PangoLogAttr> attrs;
};
LineBreaks AnalyseBreaks(const std::string& utf8);

// Whether fontconfig found a family of that name in our configuration (not a substitute).
bool FamilyExists(const std::string& utf8Family);

}  // namespace platform_gdi
