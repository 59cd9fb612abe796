// The text laid out with pango: where each position lies, which position a point hits, how
// the caret moves (visually through right-to-left runs, by words, by lines), and which
// rectangles a selection covers. Positions are UTF-16 offsets into the text. Each paragraph
// (the text between CRs) is a layout of its own, stacked top to bottom: a change lays out
// again only the paragraphs it touched, and pango's cost for a layout grows faster than its
// paragraphs. Runs under the drawing area's text lock.
#pragma once

#include <windows.h>

#include <pango/pango.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform_richedit {

struct LayoutOptions {
    HFONT font = nullptr;
    char16_t passwordChar = 0;  // 0: the text itself is shown
    int wrapWidth = -1;         // pixels; -1: lines break only at paragraph marks
    PangoAlignment align = PANGO_ALIGN_LEFT;

    bool operator==(const LayoutOptions& o) const {
        return font == o.font && passwordChar == o.passwordChar && wrapWidth == o.wrapWidth && align == o.align;
    }
};

class TextLayout {
public:
    struct Paragraph;

    TextLayout();
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Lays the text out again: the paragraphs that changed, or all of them when the options
    // did. False when the font is not a font.
    bool Build(const std::u16string& text, const LayoutOptions& options);
    bool built() const { return !paras_.empty(); }

    // Logical size in pixels, and the left edge of the logical extents.
    int width() const { return width_; }
    int height() const { return height_; }
    int left() const { return 0; }
    int lineHeight() const { return lineHeight_; }
    // The first line's baseline in pixels.
    int baseline() const;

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
    // Calls the function for every paragraph whose lines meet [top, bottom) (layout pixels)
    // with its layout and where its origin lies.
    void ForEachVisible(int top, int bottom, const std::function<void(PangoLayout*, int x, int y)>& paint) const;

private:
    using ParagraphPtr = std::unique_ptr<Paragraph>;

    void Place();
    // The paragraph that holds a position (a paragraph's end belongs to it), and the paragraph
    // at a height.
    size_t ParaOfPos(size_t pos) const;
    size_t ParaOfY(int y) const;
    size_t ParaOfLine(int line) const;

    std::vector<ParagraphPtr> paras_;
    LayoutOptions options_;
    size_t length_ = 0;
    int width_ = 0;
    int height_ = 0;
    int lineHeight_ = 0;
};

}  // namespace platform_richedit
