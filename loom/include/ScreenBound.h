// Sizes a resource sets by attribute, held to what a screen can show. A few characters of an
// attribute ("32000", "size:3000") would otherwise stand for gigabytes of pixels in the render
// target, window or glyphs made at that size; no item or window is larger than the screen.
#pragma once

namespace LOOM {

enum class ScreenAxis { kWidth, kHeight };

// The largest font size, in pixels, a resource may set: a letter a quarter of a small screen
// tall is no text.
constexpr int kLargestFontSize = 200;

// A length in pixels along the axis held within the screen's side (and as far below 0). The
// attribute it came from is named in the log when it is cut.
int BoundToScreen(int pixels, ScreenAxis axis, const char* attribute);

// A font size in pixels held to kLargestFontSize; named in the log when it is cut.
int BoundFontSize(int pixels, const char* attribute);

}  // namespace LOOM
