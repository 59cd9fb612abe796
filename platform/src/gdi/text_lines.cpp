/*
 * Turns DrawText input into measured lines ready for placing. PrepareDrawText removes the prefix
 * characters and records the underlined character as a byte range; BreakLines splits and wraps
 * that text, carries the range over to the line containing it and measures each line; Ellipsize
 * can then shorten a line that is too wide. All measuring goes through one scratch layout supplied
 * by the caller, which must have been created for the same font and have no wrap width set. Its
 * text is overwritten on the way.
 */
#include "text_lines.h"

#include <winuser_gdi.h>

#include <algorithm>

#include "text_engine.h"

namespace platform_gdi {

namespace {

bool IsBreakSpace(char c) { return c == ' ' || c == '\t'; }

// The line's share of the mnemonic underline, relative to the line's first byte.
void PlaceUnderline(const DisplayText& text, size_t lineStart, size_t lineLength, TextLine& line) {
    // Lines that do not contain the mnemonic keep their default of -1. With the mnemonic at byte
    // 7, a line of 4 bytes starting at 5 gets offset 2.
    if (text.underlineByte < 0) return;
    size_t u = static_cast<size_t>(text.underlineByte);
    if (u < lineStart || u >= lineStart + lineLength) return;
    line.underlineByte = static_cast<int>(u - lineStart);
    line.underlineLength = text.underlineLength;
}

void AddWrappedLines(PangoLayout* scratch, FontObject& font, const DisplayText& text, size_t start, size_t length,
                     UINT format, int width, std::vector<TextLine>& out) {
    const std::string paragraph = text.utf8.substr(start, length);
    SetLayoutText(scratch, font, paragraph);
    const bool ellipsis = format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS);
    // Word-only wrapping leaves an overlong word whole, so that Ellipsize has something to cut.
    pango_layout_set_wrap(scratch, ellipsis ? PANGO_WRAP_WORD : PANGO_WRAP_WORD_CHAR);
    // At least one pixel, because pango takes a negative width as no wrapping at all.
    pango_layout_set_width(scratch, ToPangoUnits(std::max(1, width)));
    std::vector<std::pair<size_t, size_t>> pieces;
    for (GSList* l = pango_layout_get_lines_readonly(scratch); l; l = l->next) {
        auto* line = static_cast<PangoLayoutLine*>(l->data);
        // Copied out now, since the lines belong to the layout and are discarded when its width
        // changes below.
        pieces.emplace_back(static_cast<size_t>(line->start_index), static_cast<size_t>(line->length));
    }
    // The same scratch measures single lines next; a width left behind would wrap them and falsify
    // the result.
    pango_layout_set_width(scratch, -1);
    for (size_t i = 0; i < pieces.size(); ++i) {
        size_t s = pieces[i].first, n = pieces[i].second;
        // The spaces where a line was broken belong to neither line.
        if (i + 1 < pieces.size()) {
            while (n > 0 && IsBreakSpace(paragraph[s + n - 1])) --n;
        }
        TextLine line;
        line.utf8 = paragraph.substr(s, n);
        // Pieces count from the paragraph, the underline from the whole text, hence start + s.
        PlaceUnderline(text, start + s, n, line);
        out.push_back(std::move(line));
    }
    if (pieces.empty()) out.emplace_back();
}

}  // namespace

// "&File" becomes "File" with the underline at byte 0, and "A&&B" becomes "A&B" with none. A later
// mnemonic overwrites an earlier one.
DisplayText PrepareDrawText(const wchar_t* text, size_t count, UINT format) {
    DisplayText out;
    const bool prefixes = !(format & DT_NOPREFIX);
    const bool single = format & DT_SINGLELINE;
    for (size_t i = 0; i < count; ++i) {
        wchar_t c = text[i];
        if (single && (c == L'\r' || c == L'\n')) continue;
        if (prefixes && c == L'&') {
            if (i + 1 >= count) break;
            ++i;
            c = text[i];
            if (c != L'&' && !(format & DT_HIDEPREFIX)) {
                // Taken before the character is appended, so it is the offset of its first byte.
                out.underlineByte = static_cast<int>(out.utf8.size());
                out.underlineLength = Utf8Length(c);
            }
        }
        out.utf8 += ToUtf8(&c, 1);
    }
    return out;
}

// The result has at least one line, even for empty text, and a trailing line break adds an empty
// last line.
std::vector<TextLine> BreakLines(PangoLayout* scratch, FontObject& font, const DisplayText& text, UINT format,
                                 int width) {
    std::vector<TextLine> lines;
    const std::string& s = text.utf8;
    size_t start = 0;
    auto addParagraph = [&](size_t from, size_t length) {
        if (format & DT_WORDBREAK) {
            AddWrappedLines(scratch, font, text, from, length, format, width, lines);
            return;
        }
        TextLine line;
        line.utf8 = s.substr(from, length);
        PlaceUnderline(text, from, length, line);
        lines.push_back(std::move(line));
    };
    if (format & DT_SINGLELINE) {
        addParagraph(0, s.size());
    } else {
        // A bytewise search is enough: in UTF-8 the bytes of longer sequences are all 0x80 or
        // above and cannot look like CR or LF.
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '\r' && s[i] != '\n') continue;
            addParagraph(start, i - start);
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            start = i + 1;
        }
        addParagraph(start, s.size() - start);
    }
    for (TextLine& line : lines) MeasureLine(scratch, font, line);
    return lines;
}

void MeasureLine(PangoLayout* scratch, FontObject& font, TextLine& line) {
    SetLayoutText(scratch, font, line.utf8);
    line.width = LineWidth(scratch);
}

// Relies on line.width being current, so measure the line first. If not even the dots fit, they
// are still what remains.
void Ellipsize(PangoLayout* scratch, FontObject& font, TextLine& line, int width) {
    if (line.width <= width) return;
    static const std::string kDots = "...";
    // Byte offsets where the text may be cut: the cursor positions.
    SetLayoutText(scratch, font, line.utf8);
    int attrCount = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(scratch, &attrCount);
    // Offsets are collected before the search, because setting new text on the scratch invalidates
    // attrs.
    std::vector<size_t> cuts;
    const char* begin = line.utf8.c_str();
    const char* p = begin;
    for (int i = 0; i < attrCount && static_cast<size_t>(p - begin) <= line.utf8.size(); ++i) {
        if (attrs[i].is_cursor_position) cuts.push_back(static_cast<size_t>(p - begin));
        if (static_cast<size_t>(p - begin) >= line.utf8.size()) break;
        p = g_utf8_next_char(p);
    }
    auto widthWithDots = [&](size_t cut) {
        SetLayoutText(scratch, font, line.utf8.substr(0, cut) + kDots);
        return LineWidth(scratch);
    };
    // The longest prefix that still fits with the dots (widths grow with the prefix).
    size_t lo = 0, hi = cuts.size();
    // Cuts below lo fit, those from hi on do not. With ten characters of 8 pixels, dots of 12 and
    // a width of 40, lo ends at 4 and cuts[3] keeps three characters, 36 pixels.
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (widthWithDots(cuts[mid]) <= width) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    size_t cut = lo == 0 ? 0 : cuts[lo - 1];
    // A mnemonic in the removed part must not end up underlining the dots.
    if (line.underlineByte >= 0 && static_cast<size_t>(line.underlineByte) >= cut) line.underlineByte = -1;
    line.utf8 = line.utf8.substr(0, cut) + kDots;
    MeasureLine(scratch, font, line);
}

}  // namespace platform_gdi
