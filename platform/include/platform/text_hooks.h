// For tests: texts the drawing layer painted with glyphs no font held (drawn as boxes).
// Recording costs one pass over the shaped runs of each painted line.
#ifndef HARLUNE_PLATFORM_TEXT_HOOKS_H
#define HARLUNE_PLATFORM_TEXT_HOOKS_H

#include <string>
#include <vector>

namespace platform {
namespace gdi {

// A painted line with glyphs missing: its text (UTF-8) and how many glyphs were missing.
struct MissingGlyphLine {
    std::string text;
    int missing;
};

// The lines painted with missing glyphs since the last reset (at most the first 64).
std::vector<MissingGlyphLine> MissingGlyphLines();
void ResetMissingGlyphLines();

}  // namespace gdi
}  // namespace platform

#endif
