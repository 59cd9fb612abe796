/*
 * Shapes text with Pango, one layout per paragraph, and answers questions about it in UTF-16
 * offsets: where the caret stands, what lies under a point, where words and lines begin. Build
 * splits the text at each CR, keeps the layouts of unchanged paragraphs at both ends and makes the
 * rest; Place then stacks them. A query finds its paragraph by binary search, turns the offset
 * into the byte or character index Pango wants, and turns the answer back. Position queries such
 * as CaretRect and Hit use paras_ unchecked, so Build must have succeeded first.
 */
#include "text_layout.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include <platform/utf_codec.h>

#include "gdi_objects.h"
#include "text_engine.h"
#include "text_units.h"

namespace platform_richedit {

// One paragraph: its text (without the CR), where it starts in the whole text, its layout with
// the maps between UTF-16 offsets and the layout's bytes, and where it stands.
struct TextLayout::Paragraph {
    std::u16string text;
    size_t start = 0;
    // Owned: the destructor gives up this reference, so a Paragraph must not be copied.
    PangoLayout* layout = nullptr;
    std::string utf8;
    // For a, é and an emoji (4 units, 7 bytes) byteOf is 0 1 3 3 7 and posOf is 0 1 1 2 2 2 2 4:
    // both halves of a pair point to its first byte, and each byte to its character's first unit.
    std::vector<int> byteOf;  // UTF-16 offset -> byte offset (size text + 1)
    std::vector<int> posOf;   // byte offset -> UTF-16 offset of the character it lies in
    int width = 0;            // logical extents
    int height = 0;
    int logicalX = 0;
    int lines = 0;
    int x = 0;  // where the logical extents' left edge stands in layout pixels
    int y = 0;
    int firstLine = 0;

    ~Paragraph() {
        if (layout) g_object_unref(layout);
    }
    size_t length() const { return text.size(); }
    int ByteOf(size_t local) const { return byteOf[std::min(local, text.size())]; }
    size_t PosOf(int byte) const {
        if (byte <= 0) return 0;
        if (static_cast<size_t>(byte) >= posOf.size()) return text.size();
        return static_cast<size_t>(posOf[byte]);
    }
    // Pango answers with a byte index and a number of characters to go past it. For e with a
    // combining accent, index 0 and trailing 2 give offset 2.
    size_t PosAfterTrailing(int byte, int trailing) const {
        if (byte < 0) return 0;
        if (static_cast<size_t>(byte) >= utf8.size()) return text.size();
        const char* p = utf8.c_str() + byte;
        const char* end = utf8.c_str() + utf8.size();
        for (int i = 0; i < trailing && p < end; ++i) p = g_utf8_next_char(p);
        return PosOf(static_cast<int>(std::min(p, end) - utf8.c_str()));
    }
    long CharOf(size_t local) const { return g_utf8_pointer_to_offset(utf8.c_str(), utf8.c_str() + ByteOf(local)); }
    // c must lie between 0 and the character count, as the pointer walk has no bounds check; the
    // callers keep it there.
    size_t LocalOfChar(long c) const {
        return PosOf(static_cast<int>(g_utf8_offset_to_pointer(utf8.c_str(), c) - utf8.c_str()));
    }
    // Layout pixels of the paragraph's own layout to the whole text's, and back.
    int ToX(int px) const { return px - logicalX + x; }
    int FromX(int lx) const { return lx - x + logicalX; }
};

namespace {

// Combining marks count, so that an accent doesn't split its word.
bool IsWordChar(gunichar c) { return g_unichar_isalnum(c) || g_unichar_ismark(c) || c == '_'; }

// The line's logical extents (paragraph layout pixels).
void LineExtents(PangoLayout* layout, int index, PangoRectangle* logical) {
    // Walks from the first line, so the cost grows with index. The extents come out in Pango
    // units, which the callers convert.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    for (int i = 0; i < index; ++i) {
        if (!pango_layout_iter_next_line(iter)) break;
    }
    pango_layout_iter_get_line_extents(iter, nullptr, logical);
    pango_layout_iter_free(iter);
}

std::unique_ptr<TextLayout::Paragraph> MakeParagraph(platform_gdi::FontObject& font, const LayoutOptions& options,
                                                      const std::u16string& text, size_t from, size_t to);

}  // namespace

// Defined here, where Paragraph is complete, as the deleter of ParagraphPtr needs it.
TextLayout::TextLayout() = default;
TextLayout::~TextLayout() = default;

namespace {

std::unique_ptr<TextLayout::Paragraph> MakeParagraph(platform_gdi::FontObject& font, const LayoutOptions& options,
                                                      const std::u16string& text, size_t from, size_t to) {
    auto para = std::make_unique<TextLayout::Paragraph>();
    para->text = text.substr(from, to - from);
    para->start = from;
    const size_t length = para->text.size();
    para->utf8.reserve(length + 8);
    para->byteOf.assign(length + 1, 0);
    para->posOf.reserve(length + 8);
    char buffer[4];
    for (size_t i = 0; i < length;) {
        size_t units = 1;
        char32_t cp = para->text[i];
        if (IsHighSurrogate(para->text[i]) && i + 1 < length && IsLowSurrogate(para->text[i + 1])) {
            // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((para->text[i] - 0xD800) << 10) + (para->text[i + 1] - 0xDC00);
            units = 2;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A lone half has no valid UTF-8 form. The replacement character goes to the layout
            // only; text keeps the original unit.
            cp = 0xFFFD;
        }
        // One mask per character: a surrogate pair shows one, and the maps still lead back to the
        // true offsets.
        if (options.passwordChar != 0) cp = options.passwordChar;
        if (cp == 0) cp = 0xFFFD;  // pango stops at a zero
        const int start = static_cast<int>(para->utf8.size());
        const size_t n = platform_nls::EncodeUtf8(cp, buffer);
        para->utf8.append(buffer, n);
        for (size_t k = 0; k < units; ++k) para->byteOf[i + k] = start;
        for (size_t k = 0; k < n; ++k) para->posOf.push_back(static_cast<int>(i));
        i += units;
    }
    // The entry for the end lets the caret stand after the last character.
    para->byteOf[length] = static_cast<int>(para->utf8.size());
    para->posOf.push_back(static_cast<int>(length));

    para->layout = platform_gdi::NewLayout(font, para->utf8);
    if (!para->layout) return nullptr;
    // Each paragraph runs in the direction of its first strong character.
    pango_layout_set_auto_dir(para->layout, TRUE);
    pango_layout_set_single_paragraph_mode(para->layout, TRUE);
    pango_layout_set_width(para->layout, options.wrapWidth > 0 ? platform_gdi::ToPangoUnits(options.wrapWidth) : -1);
    pango_layout_set_wrap(para->layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(para->layout, options.align);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(para->layout, nullptr, &logical);
    para->width = logical.width;
    para->height = logical.height;
    para->logicalX = logical.x;
    para->lines = pango_layout_get_line_count(para->layout);
    return para;
}

}  // namespace

// Makes layouts only for what changed, so typing in a long text reshapes one paragraph. An unknown
// font returns false before anything is touched.
bool TextLayout::Build(const std::u16string& text, const LayoutOptions& options) {
    platform::Ref<platform_gdi::FontObject> font = platform_gdi::LookupAs<platform_gdi::FontObject>(options.font);
    if (!font) return false;
    // Layouts made with other options can't be reused, even for equal text.
    if (!(options == options_)) paras_.clear();
    options_ = options;

    // The paragraphs of the new text, and how many at each end are the same as before.
    std::vector<std::pair<size_t, size_t>> bounds;
    // n CRs make n + 1 paragraphs, so even an empty text has one: "a\r" gives 0..1 and 2..2.
    size_t from = 0;
    for (;;) {
        const size_t cr = text.find(u'\r', from);
        if (cr == std::u16string::npos) {
            bounds.emplace_back(from, text.size());
            break;
        }
        bounds.emplace_back(from, cr);
        from = cr + 1;
    }
    auto same = [&](const Paragraph& old, const std::pair<size_t, size_t>& b) {
        return old.text.size() == b.second - b.first && text.compare(b.first, b.second - b.first, old.text) == 0;
    };
    size_t head = 0;
    while (head < paras_.size() && head < bounds.size() && same(*paras_[head], bounds[head])) ++head;
    size_t tail = 0;
    // Counts only what head has left. Going from "a\ra" to "a", head is 1 and tail must stay 0, or
    // one paragraph would be claimed twice.
    while (tail < paras_.size() - head && tail < bounds.size() - head &&
           same(*paras_[paras_.size() - 1 - tail], bounds[bounds.size() - 1 - tail])) {
        ++tail;
    }
    std::vector<ParagraphPtr> made;
    made.reserve(bounds.size());
    for (size_t i = 0; i < head; ++i) made.push_back(std::move(paras_[i]));
    // From "a\rb\rc" to "a\rx\rc" head and tail are both 1, and only x is made.
    for (size_t i = head; i < bounds.size() - tail; ++i) {
        ParagraphPtr para = MakeParagraph(*font, options, text, bounds[i].first, bounds[i].second);
        if (!para) return false;
        made.push_back(std::move(para));
    }
    for (size_t i = paras_.size() - tail; i < paras_.size(); ++i) made.push_back(std::move(paras_[i]));
    paras_.swap(made);
    // Kept paragraphs after the change have moved: their old start no longer fits.
    for (size_t i = 0; i < paras_.size(); ++i) paras_[i]->start = bounds[i].first;
    length_ = text.size();

    const platform_gdi::FontMetrics& metrics = platform_gdi::Metrics(*font);
    lineHeight_ = metrics.height > 0 ? metrics.height : 1;
    PangoRectangle first;
    LineExtents(paras_[0]->layout, 0, &first);
    if (first.height > 0) lineHeight_ = PANGO_PIXELS(first.height);
    Place();
    return true;
}

void TextLayout::Place() {
    width_ = 0;
    // The full width must be known before the second loop can align against it.
    for (const ParagraphPtr& p : paras_) width_ = std::max(width_, p->width);
    int y = 0, line = 0;
    for (const ParagraphPtr& p : paras_) {
        p->y = y;
        p->firstLine = line;
        y += p->height;
        line += p->lines;
        // Without a wrap width each layout aligns within itself: line the paragraphs up as one
        // layout would, right-to-left ones at the right.
        p->x = 0;
        if (options_.wrapWidth <= 0) {
            PangoAlignment align = options_.align;
            PangoLayoutLine* line0 = pango_layout_get_line_readonly(p->layout, 0);
            const bool rtl = line0 && line0->resolved_dir == PANGO_DIRECTION_RTL;
            // Pango's left and right mean the start and end of the line's direction, so they swap
            // for right-to-left.
            if (rtl && align == PANGO_ALIGN_LEFT) align = PANGO_ALIGN_RIGHT;
            else if (rtl && align == PANGO_ALIGN_RIGHT) align = PANGO_ALIGN_LEFT;
            // In a width of 100 a paragraph of 40 gets x 60 at the right, 30 in the centre.
            if (align == PANGO_ALIGN_RIGHT) p->x = width_ - p->width;
            else if (align == PANGO_ALIGN_CENTER) p->x = (width_ - p->width) / 2;
        }
    }
    height_ = y;
}

int TextLayout::baseline() const {
    return paras_.empty() ? 0 : PANGO_PIXELS(pango_layout_get_baseline(paras_[0]->layout));
}

// With starts 0, 4 and 9, offset 8 gives paragraph 1. A CR's own offset belongs to the paragraph
// before it, as its end.
size_t TextLayout::ParaOfPos(size_t pos) const {
    // The last paragraph that starts at or before pos.
    auto it = std::upper_bound(paras_.begin(), paras_.end(), pos,
                               [](size_t p, const ParagraphPtr& para) { return p < para->start; });
    return it == paras_.begin() ? 0 : static_cast<size_t>(it - paras_.begin()) - 1;
}

// A y above the text gives the first paragraph, one below it the last, so Hit has an answer for
// any point.
size_t TextLayout::ParaOfY(int y) const {
    auto it = std::upper_bound(paras_.begin(), paras_.end(), y,
                               [](int v, const ParagraphPtr& para) { return v < para->y; });
    return it == paras_.begin() ? 0 : static_cast<size_t>(it - paras_.begin()) - 1;
}

size_t TextLayout::ParaOfLine(int line) const {
    auto it = std::upper_bound(paras_.begin(), paras_.end(), line,
                               [](int v, const ParagraphPtr& para) { return v < para->firstLine; });
    return it == paras_.begin() ? 0 : static_cast<size_t>(it - paras_.begin()) - 1;
}

// Uses the strong cursor: where text of the paragraph's base direction would go in.
RECT TextLayout::CaretRect(size_t pos) const {
    const Paragraph& p = *paras_[ParaOfPos(pos)];
    PangoRectangle strong;
    pango_layout_get_cursor_pos(p.layout, p.ByteOf(pos - p.start), &strong, nullptr);
    const int x = p.ToX(PANGO_PIXELS(strong.x));
    const int y = p.y + PANGO_PIXELS(strong.y);
    const int h = strong.height > 0 ? PANGO_PIXELS(strong.height) : lineHeight_;
    return RECT{x, y, x + 1, y + h};
}

// Pango picks the nearest place for a point outside the text, so its return value isn't needed. On
// the far half of a character, trailing carries the offset past it.
size_t TextLayout::Hit(int x, int y) const {
    const Paragraph& p = *paras_[ParaOfY(y)];
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(p.layout, platform_gdi::ToPangoUnits(p.FromX(x)), platform_gdi::ToPangoUnits(y - p.y), &index, &trailing);
    return p.start + p.PosAfterTrailing(index, trailing);
}

size_t TextLayout::MoveVisually(size_t pos, int dir) const {
    const size_t i = ParaOfPos(pos);
    const Paragraph& p = *paras_[i];
    int index = 0, trailing = 0;
    // Visual order: in right-to-left text a step left goes on to later offsets.
    pango_layout_move_cursor_visually(p.layout, TRUE, p.ByteOf(pos - p.start), 0, dir < 0 ? -1 : 1, &index, &trailing);
    // Off the paragraph's logical start or end: on to the neighbour across the CR.
    if (index < 0) return i > 0 ? paras_[i - 1]->start + paras_[i - 1]->length() : pos;
    if (index == G_MAXINT) return i + 1 < paras_.size() ? paras_[i + 1]->start : pos;
    return p.start + p.PosAfterTrailing(index, trailing);
}

size_t TextLayout::MoveLogically(size_t pos, int dir) const {
    const size_t i = ParaOfPos(pos);
    const Paragraph& p = *paras_[i];
    const size_t local = pos - p.start;
    if (dir < 0 && local == 0) return i > 0 ? pos - 1 : pos;
    if (dir > 0 && local >= p.length()) return i + 1 < paras_.size() ? pos + 1 : pos;
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(p.layout, &count);
    long c = p.CharOf(local);
    // There is one attribute more than characters, for the position after the last.
    const long last = count - 1;
    // Moves at least once, then on over positions where no cursor may stand: from before e with a
    // combining accent, 0 goes to 2.
    do {
        c += dir < 0 ? -1 : 1;
    } while (c > 0 && c < last && !attrs[c].is_cursor_position);
    c = std::max(0L, std::min(c, last));
    return p.start + p.LocalOfChar(c);
}

size_t TextLayout::WordStep(size_t pos, int dir) const {
    size_t i = ParaOfPos(pos);
    size_t local = pos - paras_[i]->start;
    // At a paragraph's edge the step goes on in the neighbour.
    if (dir > 0 && local >= paras_[i]->length()) return i + 1 < paras_.size() ? paras_[i + 1]->start : pos;
    if (dir < 0 && local == 0) {
        if (i == 0) return pos;
        // Back from a paragraph's start goes to the last word of the one before; forward from an
        // end stops at the next start.
        --i;
        local = paras_[i]->length();
    }
    const Paragraph& p = *paras_[i];
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(p.layout, &count);
    long c = p.CharOf(local);
    const long last = count - 1;
    if (dir > 0) {
        // One step first, or a caret already at a word start would stay there.
        ++c;
        while (c < last && !attrs[c].is_word_start) ++c;
    } else {
        --c;
        while (c > 0 && !attrs[c].is_word_start) --c;
    }
    // In an empty paragraph a step back took c to -1; this brings it to 0.
    c = std::max(0L, std::min(c, last));
    return p.start + p.LocalOfChar(c);
}

// Takes in the blanks after the word: in "foo bar", offset 1 gives 0..4. A character that is no
// part of a word is taken alone.
void TextLayout::WordAt(size_t pos, size_t* start, size_t* end) const {
    const Paragraph& p = *paras_[ParaOfPos(pos)];
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(p.layout, &count);
    const long chars = count - 1;
    std::vector<gunichar> cps;
    cps.reserve(static_cast<size_t>(chars > 0 ? chars : 0));
    for (const char* q = p.utf8.c_str(); *q; q = g_utf8_next_char(q)) cps.push_back(g_utf8_get_char(q));
    long c = p.CharOf(pos - p.start);
    // After the last character, the last one is meant; in an empty paragraph c stays 0 and the
    // result is empty.
    if (c >= chars && c > 0) c = chars - 1;
    long s = c, e = c;
    if (c < chars && IsWordChar(cps[c])) {
        while (s > 0 && !attrs[s].is_word_start && IsWordChar(cps[s - 1])) --s;
        e = c + 1;
        while (e < chars && !attrs[e].is_word_end && IsWordChar(cps[e])) ++e;
    } else if (c < chars) {
        e = c + 1;
    }
    while (e < chars && (cps[e] == ' ' || cps[e] == '\t')) ++e;
    *start = p.start + p.LocalOfChar(s);
    *end = p.start + p.LocalOfChar(e);
}

size_t TextLayout::LineStart(size_t pos) const {
    const Paragraph& p = *paras_[ParaOfPos(pos)];
    int line = 0, x = 0;
    pango_layout_index_to_line_x(p.layout, p.ByteOf(pos - p.start), FALSE, &line, &x);
    PangoLayoutLine* l = pango_layout_get_line_readonly(p.layout, line);
    return l ? p.start + p.PosOf(l->start_index) : pos;
}

size_t TextLayout::LineEnd(size_t pos) const {
    const Paragraph& p = *paras_[ParaOfPos(pos)];
    int line = 0, x = 0;
    pango_layout_index_to_line_x(p.layout, p.ByteOf(pos - p.start), FALSE, &line, &x);
    PangoLayoutLine* l = pango_layout_get_line_readonly(p.layout, line);
    if (!l) return pos;
    size_t end = p.PosOf(l->start_index + l->length);
    // A wrapped line ends before the next line's first character, not after the space.
    if (line + 1 < p.lines && end > p.PosOf(l->start_index) && end < p.length()) {
        // The offset where a wrapped line ends is drawn at the start of the next. For "foo bar"
        // wrapped after the blank, 4 becomes 3.
        PangoLayoutLine* next = pango_layout_get_line_readonly(p.layout, line + 1);
        if (next && next->start_index == l->start_index + l->length) {
            return MoveLogically(p.start + end, -1);
        }
    }
    return p.start + end;
}

int TextLayout::LineCount() const { return paras_.empty() ? 0 : paras_.back()->firstLine + paras_.back()->lines; }

int TextLayout::LineOf(size_t pos) const {
    const Paragraph& p = *paras_[ParaOfPos(pos)];
    int line = 0, x = 0;
    pango_layout_index_to_line_x(p.layout, p.ByteOf(pos - p.start), FALSE, &line, &x);
    return p.firstLine + line;
}

// pos comes back when there is no such line, which ends the loop in OnKeyDown.
size_t TextLayout::LineStep(size_t pos, int dir, int x) const {
    const int target = LineOf(pos) + (dir < 0 ? -1 : 1);
    if (target < 0 || target >= LineCount()) return pos;
    const Paragraph& p = *paras_[ParaOfLine(target)];
    PangoRectangle logical;
    LineExtents(p.layout, target - p.firstLine, &logical);
    // Aims at the middle of the target line, so that rounding at its edges can't hit a neighbour.
    return Hit(x, p.y + PANGO_PIXELS(logical.y + logical.height / 2));
}

std::vector<RECT> TextLayout::SelectionRects(size_t from, size_t to) const {
    std::vector<RECT> rects;
    if (from >= to || paras_.empty()) return rects;
    // A paragraph that starts exactly at to is visited too; its empty ranges are dropped below.
    for (size_t i = ParaOfPos(from); i < paras_.size() && paras_[i]->start <= to; ++i) {
        const Paragraph& p = *paras_[i];
        const size_t localFrom = from > p.start ? from - p.start : 0;
        // A selection that goes on past the paragraph takes its CR: to the edge of the line.
        const bool throughEnd = to > p.start + p.length();
        const int fromByte = p.ByteOf(localFrom);
        const int toByte = throughEnd ? static_cast<int>(p.utf8.size()) + 1 : p.ByteOf(to - p.start);
        PangoLayoutIter* iter = pango_layout_get_iter(p.layout);
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            const int lineStart = line->start_index;
            const int lineEnd = line->start_index + line->length;
            // A continue in a do-while still runs the condition, so the iterator moves on.
            if (lineEnd < fromByte || lineStart > toByte) continue;
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            int* ranges = nullptr;
            int n = 0;
            // With mixed directions one stretch of text can show as several pieces. lineEnd + 1
            // keeps the sign that the selection goes on past the line.
            pango_layout_line_get_x_ranges(line, std::max(fromByte, lineStart), std::min(toByte, lineEnd + 1), &ranges, &n);
            for (int k = 0; k < n; ++k) {
                RECT r{p.ToX(PANGO_PIXELS(ranges[2 * k])), p.y + PANGO_PIXELS(logical.y),
                       p.ToX(PANGO_PIXELS(ranges[2 * k + 1])), p.y + PANGO_PIXELS(logical.y + logical.height)};
                if (r.right > r.left) rects.push_back(r);
            }
            g_free(ranges);
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    }
    return rects;
}

void TextLayout::ForEachVisible(int top, int bottom,
                                const std::function<void(PangoLayout*, int x, int y)>& paint) const {
    if (paras_.empty()) return;
    for (size_t i = ParaOfY(top); i < paras_.size() && paras_[i]->y < bottom; ++i) {
        const Paragraph& p = *paras_[i];
        // Shifts the origin so that the logical left edge lands on p.x, the same mapping as ToX.
        paint(p.layout, p.x - p.logicalX, p.y);
    }
}

}  // namespace platform_richedit
