#include "text_layout.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include <platform/utf_codec.h>

#include "gdi_objects.h"
#include "text_engine.h"
#include "text_units.h"

namespace platform_richedit {

namespace {

bool IsWordChar(gunichar c) { return g_unichar_isalnum(c) || g_unichar_ismark(c) || c == '_'; }

// The line's logical extents (layout pixels) and the line itself.
PangoLayoutLine* LineWithExtents(PangoLayout* layout, int index, PangoRectangle* logical) {
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    for (int i = 0; i < index; ++i) {
        if (!pango_layout_iter_next_line(iter)) break;
    }
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    pango_layout_iter_get_line_extents(iter, nullptr, logical);
    pango_layout_iter_free(iter);
    return line;
}

}  // namespace

TextLayout::~TextLayout() {
    if (layout_) g_object_unref(layout_);
}

bool TextLayout::Build(const std::u16string& text, const LayoutOptions& options) {
    platform::Ref<platform_gdi::FontObject> font = platform_gdi::LookupAs<platform_gdi::FontObject>(options.font);
    if (!font) return false;

    // The shown text and the maps between UTF-16 offsets and its bytes.
    utf8_.clear();
    utf8_.reserve(text.size() + 8);
    length_ = text.size();
    byteOf_.assign(length_ + 1, 0);
    posOf_.clear();
    posOf_.reserve(length_ + 8);
    char buffer[4];
    for (size_t i = 0; i < length_;) {
        size_t units = 1;
        char32_t cp = text[i];
        if (IsHighSurrogate(text[i]) && i + 1 < length_ && IsLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((text[i] - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (options.passwordChar != 0) cp = options.passwordChar;
        if (cp == 0) cp = 0xFFFD;  // pango stops at a zero
        const int start = static_cast<int>(utf8_.size());
        const size_t n = platform_nls::EncodeUtf8(cp, buffer);
        utf8_.append(buffer, n);
        for (size_t k = 0; k < units; ++k) byteOf_[i + k] = start;
        for (size_t k = 0; k < n; ++k) posOf_.push_back(static_cast<int>(i));
        i += units;
    }
    byteOf_[length_] = static_cast<int>(utf8_.size());
    posOf_.push_back(static_cast<int>(length_));

    if (layout_) {
        platform_gdi::SetLayoutText(layout_, *font, utf8_);
    } else {
        layout_ = platform_gdi::NewLayout(*font, utf8_);
    }
    if (!layout_) return false;
    // Each paragraph runs in the direction of its first strong character.
    pango_layout_set_auto_dir(layout_, TRUE);
    pango_layout_set_single_paragraph_mode(layout_, FALSE);
    pango_layout_set_width(layout_, options.wrapWidth > 0 ? options.wrapWidth * PANGO_SCALE : -1);
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout_, options.align);

    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout_, nullptr, &logical);
    width_ = logical.width;
    height_ = logical.height;
    left_ = logical.x;
    const platform_gdi::FontMetrics& metrics = platform_gdi::Metrics(*font);
    lineHeight_ = metrics.height > 0 ? metrics.height : 1;
    if (LineCount() > 0) {
        PangoRectangle first;
        LineWithExtents(layout_, 0, &first);
        if (first.height > 0) lineHeight_ = PANGO_PIXELS(first.height);
    }
    return true;
}

int TextLayout::ByteOf(size_t pos) const { return byteOf_[std::min(pos, length_)]; }

size_t TextLayout::PosOf(int byte) const {
    if (byte <= 0) return 0;
    if (static_cast<size_t>(byte) >= posOf_.size()) return length_;
    return static_cast<size_t>(posOf_[byte]);
}

size_t TextLayout::PosAfterTrailing(int byte, int trailing) const {
    if (byte < 0) return 0;
    if (static_cast<size_t>(byte) >= utf8_.size()) return length_;
    const char* start = utf8_.c_str() + byte;
    const char* end = utf8_.c_str() + utf8_.size();
    const char* p = start;
    for (int i = 0; i < trailing && p < end; ++i) p = g_utf8_next_char(p);
    return PosOf(static_cast<int>(std::min(p, end) - utf8_.c_str()));
}

RECT TextLayout::CaretRect(size_t pos) const {
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout_, ByteOf(pos), &strong, nullptr);
    const int x = PANGO_PIXELS(strong.x);
    const int y = PANGO_PIXELS(strong.y);
    const int h = strong.height > 0 ? PANGO_PIXELS(strong.height) : lineHeight_;
    return RECT{x, y, x + 1, y + h};
}

size_t TextLayout::Hit(int x, int y) const {
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout_, x * PANGO_SCALE, y * PANGO_SCALE, &index, &trailing);
    return PosAfterTrailing(index, trailing);
}

size_t TextLayout::MoveVisually(size_t pos, int dir) const {
    int index = 0, trailing = 0;
    pango_layout_move_cursor_visually(layout_, TRUE, ByteOf(pos), 0, dir < 0 ? -1 : 1, &index, &trailing);
    if (index < 0 || index == G_MAXINT) return pos;
    return PosAfterTrailing(index, trailing);
}

size_t TextLayout::MoveLogically(size_t pos, int dir) const {
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout_, &count);
    long c = g_utf8_pointer_to_offset(utf8_.c_str(), utf8_.c_str() + ByteOf(pos));
    const long last = count - 1;
    do {
        c += dir < 0 ? -1 : 1;
    } while (c > 0 && c < last && !attrs[c].is_cursor_position);
    c = std::max(0L, std::min(c, last));
    return PosOf(static_cast<int>(g_utf8_offset_to_pointer(utf8_.c_str(), c) - utf8_.c_str()));
}

size_t TextLayout::WordStep(size_t pos, int dir) const {
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout_, &count);
    long c = g_utf8_pointer_to_offset(utf8_.c_str(), utf8_.c_str() + ByteOf(pos));
    const long last = count - 1;
    if (dir > 0) {
        ++c;
        while (c < last && !attrs[c].is_word_start) ++c;
    } else {
        --c;
        while (c > 0 && !attrs[c].is_word_start) --c;
    }
    c = std::max(0L, std::min(c, last));
    return PosOf(static_cast<int>(g_utf8_offset_to_pointer(utf8_.c_str(), c) - utf8_.c_str()));
}

void TextLayout::WordAt(size_t pos, size_t* start, size_t* end) const {
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout_, &count);
    const long chars = count - 1;
    std::vector<gunichar> cps;
    cps.reserve(static_cast<size_t>(chars));
    for (const char* p = utf8_.c_str(); *p; p = g_utf8_next_char(p)) cps.push_back(g_utf8_get_char(p));
    long c = g_utf8_pointer_to_offset(utf8_.c_str(), utf8_.c_str() + ByteOf(pos));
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
    auto posOfChar = [&](long ch) {
        return PosOf(static_cast<int>(g_utf8_offset_to_pointer(utf8_.c_str(), ch) - utf8_.c_str()));
    };
    *start = posOfChar(s);
    *end = posOfChar(e);
}

size_t TextLayout::LineStart(size_t pos) const {
    int line = 0, x = 0;
    pango_layout_index_to_line_x(layout_, ByteOf(pos), FALSE, &line, &x);
    PangoLayoutLine* l = pango_layout_get_line_readonly(layout_, line);
    return l ? PosOf(l->start_index) : pos;
}

size_t TextLayout::LineEnd(size_t pos) const {
    int line = 0, x = 0;
    pango_layout_index_to_line_x(layout_, ByteOf(pos), FALSE, &line, &x);
    PangoLayoutLine* l = pango_layout_get_line_readonly(layout_, line);
    if (!l) return pos;
    size_t end = PosOf(l->start_index + l->length);
    // A wrapped line ends before the next line's first character, not after the space.
    if (line + 1 < LineCount() && end > PosOf(l->start_index) && end < length_) {
        PangoLayoutLine* next = pango_layout_get_line_readonly(layout_, line + 1);
        if (next && next->start_index == l->start_index + l->length) end = MoveLogically(end, -1);
    }
    return end;
}

int TextLayout::LineCount() const { return layout_ ? pango_layout_get_line_count(layout_) : 0; }

int TextLayout::LineOf(size_t pos) const {
    int line = 0, x = 0;
    pango_layout_index_to_line_x(layout_, ByteOf(pos), FALSE, &line, &x);
    return line;
}

size_t TextLayout::LineStep(size_t pos, int dir, int x) const {
    const int target = LineOf(pos) + (dir < 0 ? -1 : 1);
    if (target < 0 || target >= LineCount()) return pos;
    PangoRectangle logical;
    LineWithExtents(layout_, target, &logical);
    return Hit(x, PANGO_PIXELS(logical.y + logical.height / 2));
}

std::vector<RECT> TextLayout::SelectionRects(size_t from, size_t to) const {
    std::vector<RECT> rects;
    if (from >= to || !layout_) return rects;
    const int fromByte = ByteOf(from), toByte = ByteOf(to);
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        const int lineStart = line->start_index;
        const int lineEnd = line->start_index + line->length;
        if (lineEnd < fromByte || lineStart > toByte) continue;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        int* ranges = nullptr;
        int n = 0;
        pango_layout_line_get_x_ranges(line, std::max(fromByte, lineStart), std::min(toByte, lineEnd), &ranges, &n);
        for (int i = 0; i < n; ++i) {
            RECT r{PANGO_PIXELS(ranges[2 * i]), PANGO_PIXELS(logical.y), PANGO_PIXELS(ranges[2 * i + 1]),
                   PANGO_PIXELS(logical.y + logical.height)};
            if (r.right > r.left) rects.push_back(r);
        }
        g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return rects;
}

}  // namespace platform_richedit
