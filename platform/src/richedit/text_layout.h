// The text laid out with pango: where each position lies, which position a point hits, how
// the caret moves (visually through right-to-left runs, by words, by lines), and which
// rectangles a selection covers. Positions are UTF-16 offsets into the text; the layout
// keeps the map between them and pango's UTF-8 byte offsets. Runs under the drawing area's
// text lock.
#pragma once

#include <windows.h>

#include <pango/pango.h>

#include <string>
#include <vector>

namespace platform_richedit {

struct LayoutOptions {
    HFONT font = nullptr;
    char16_t passwordChar = 0;  // 0: the text itself is shown
    int wrapWidth = -1;         // pixels; -1: lines break only at paragraph marks
    PangoAlignment align = PANGO_ALIGN_LEFT;
};

class TextLayout {
public:
    TextLayout() = default;
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Lays the text out again. False when the font is not a font.
    bool Build(const std::u16string& text, const LayoutOptions& options);
    bool built() const { return layout_ != nullptr; }
    PangoLayout* layout() const { return layout_; }

    // Logical size in pixels, and the left edge of the logical extents.
    int width() const { return width_; }
    int height() const { return height_; }
    int left() const { return left_; }
    int lineHeight() const { return lineHeight_; }

    // The caret at a position: top, height and x in layout pixels.
    RECT CaretRect(size_t pos) const;
    // The position nearest to a point in layout pixels.
    size_t Hit(int x, int y) const;
    // One cursor position to the visual left (dir < 0) or right (dir > 0).
    size_t MoveVisually(size_t pos, int dir) const;
    // The next cursor position in the logical order (dir > 0) or the previous (dir < 0).
    size_t MoveLogically(size_t pos, int dir) const;
    // Start of the word at or before pos (dir < 0), or of the next word (dir > 0).
    size_t WordStep(size_t pos, int dir) const;
    // The word (and the spaces after it) around a position.
    void WordAt(size_t pos, size_t* start, size_t* end) const;
    // Start and end of the displayed line that holds pos.
    size_t LineStart(size_t pos) const;
    size_t LineEnd(size_t pos) const;
    // The position on the line above (dir < 0) or below at layout x; pos itself at the edges.
    size_t LineStep(size_t pos, int dir, int x) const;
    int LineCount() const;
    int LineOf(size_t pos) const;
    // Rectangles in layout pixels covering [from, to).
    std::vector<RECT> SelectionRects(size_t from, size_t to) const;

private:
    int ByteOf(size_t pos) const;
    size_t PosOf(int byte) const;
    size_t PosAfterTrailing(int byte, int trailing) const;

    PangoLayout* layout_ = nullptr;
    std::string utf8_;
    std::vector<int> byteOf_;  // UTF-16 offset -> byte offset (size text + 1)
    std::vector<int> posOf_;   // byte offset -> UTF-16 offset of the character it lies in
    size_t length_ = 0;
    int width_ = 0;
    int height_ = 0;
    int left_ = 0;
    int lineHeight_ = 0;
};

}  // namespace platform_richedit
