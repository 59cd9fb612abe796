#include "control/SStatic.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include <usp10.h>

#include "control/ControlValues.h"

namespace LOOM {

SStatic::SStatic() {
    SetAttrBit(kAttrMsgTransparent, TRUE);
    style_.ApplyAttribute(L"align", L"left", TRUE);
}

BOOL SStatic::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"text") == 0) || SWindow::IsClassName(name);
}

HRESULT SStatic::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"multiLines")) {
        multiLines_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"interHeight")) {
        interHeight_ = ReadControlInt(value);
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

void SStatic::DrawTextLine(IRenderTarget* target, const wchar_t* text, int start, int count, const RECT* rect,
                           UINT format) {
    RECT band = *rect;
    target->DrawText(text + start, count, &band, format);
}

void SStatic::RenderText(IRenderTarget* target, const wchar_t* text, int length, RECT* rect, UINT format) {
    if (!multiLines_) {
        if (length < 0) length = static_cast<int>(std::wcslen(text));
        if (format & DT_CALCRECT) target->DrawText(text, length, rect, format);
        else DrawTextLine(target, text, 0, length, rect, format);
        return;
    }
    UINT styleFormat = style_.GetTextFormat();
    if (!(format & DT_CALCRECT) && (styleFormat & (DT_VCENTER | DT_BOTTOM))) {
        RECT block = *rect;
        RenderLines(target, text, length, &block, format | DT_CALCRECT);
        int spare = (rect->bottom - rect->top) - (block.bottom - block.top);
        if (styleFormat & DT_VCENTER) {
            rect->top += spare / 2;
            rect->bottom -= spare / 2;
        } else {
            rect->top += spare;
        }
    }
    RenderLines(target, text, length, rect, format);
}

namespace {

// Where each character may start a new line, by the script's own rules (between words; between
// any two characters only in scripts that write no spaces). Without an analysis every
// character may start one.
std::vector<SCRIPT_LOGATTR> LineBreakOpportunities(const wchar_t* text, int length) {
    std::vector<SCRIPT_LOGATTR> attrs(static_cast<size_t>(length));
    if (length <= 0) return attrs;
    std::vector<SCRIPT_ITEM> items(static_cast<size_t>(length) + 1);
    int itemCount = 0;
    if (::ScriptItemize(text, length, length + 1, nullptr, nullptr, items.data(), &itemCount) == S_OK) {
        bool analysed = true;
        for (int k = 0; k < itemCount && analysed; ++k) {
            const int from = items[static_cast<size_t>(k)].iCharPos;
            const int to = items[static_cast<size_t>(k) + 1].iCharPos;
            analysed = ::ScriptBreak(text + from, to - from, &items[static_cast<size_t>(k)].a, attrs.data() + from) == S_OK;
        }
        if (analysed) return attrs;
    }
    for (SCRIPT_LOGATTR& a : attrs) a.fSoftBreak = 1;
    return attrs;
}

}  // namespace

void SStatic::RenderLines(IRenderTarget* target, const wchar_t* text, int length, RECT* rect, UINT format) {
    if (length < 0) length = static_cast<int>(std::wcslen(text));
    bool calc = (format & DT_CALCRECT) != 0;
    SIZE letter{};
    target->MeasureText(L"A", 1, &letter);
    const int lineHeight = letter.cy;
    const UINT lineFormat = format & ~(DT_VCENTER | DT_BOTTOM);
    const std::vector<SCRIPT_LOGATTR> breaks = LineBreakOpportunities(text, length);
    // A line is drawn whole, so it is measured whole: letters that join (ligatures, kerning,
    // scripts that join their letters) make a line wider or narrower than the sum of its
    // characters, and a line measured by that sum loses its last letter to the band's edge.
    auto extent = [&](int from, int to) {
        SIZE size{};
        if (to > from) target->MeasureText(text + from, to - from, &size);
        return static_cast<int>(size.cx);
    };
    int top = rect->top;
    int widest = rect->left;
    int lineStart = 0;
    int lastBreak = -1;  // the latest place in this line where it may end
    auto endLine = [&](int end, int next) {
        // White space where a line wraps belongs to neither line.
        int shown = end;
        while (shown > lineStart && next == end && breaks[static_cast<size_t>(shown - 1)].fWhiteSpace) --shown;
        if (shown > lineStart && !calc) {
            RECT band{rect->left, top, rect->right, top + lineHeight};
            DrawTextLine(target, text, lineStart, shown - lineStart, &band, lineFormat);
        }
        widest = std::max<int>(widest, rect->left + extent(lineStart, shown));
        top += lineHeight + interHeight_;
        lineStart = next;
        lastBreak = -1;
    };
    // The two characters backslash and n end a line as a line feed does.
    auto escapedLineEnd = [&](int k) { return text[k] == L'\\' && k + 1 < length && text[k + 1] == L'n'; };
    // Where the unbroken run of characters that holds `from` ends: at the next place a line may
    // break, at white space or at a line's end.
    auto runEnd = [&](int from) {
        int k = from + 1;
        while (k < length && !breaks[static_cast<size_t>(k)].fSoftBreak && !breaks[static_cast<size_t>(k)].fWhiteSpace &&
               text[k] != L'\n' && !escapedLineEnd(k)) {
            ++k;
        }
        return k;
    };
    int fitsUntil = 0;  // the running line is known to fit up to here
    int i = 0;
    while (i < length) {
        if (escapedLineEnd(i)) {
            endLine(i, i + 2);
            i += 2;
            continue;
        }
        if (text[i] == L'\n') {
            endLine(i, i + 1);
            ++i;
            continue;
        }
        if (i > lineStart && breaks[static_cast<size_t>(i)].fSoftBreak) lastBreak = i;
        // A surrogate pair is one character where wchar_t holds UTF-16.
        int count = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < length) ? 2 : 1;
        // Spaces may hang past the edge; the first character of a line always fits. A line is
        // measured up to the end of each word it takes in (the letters of a word shape each
        // other, so a part of a word has no width of its own on the line): a word that does not
        // fit starts the next line, and only a word longer than the whole line is broken
        // between characters.
        if (i > lineStart && i >= fitsUntil && !breaks[static_cast<size_t>(i)].fWhiteSpace) {
            const int end = runEnd(i);
            if (rect->left + extent(lineStart, end) <= rect->right) {
                fitsUntil = end;
            } else if (lastBreak > lineStart) {
                endLine(lastBreak, lastBreak);
                // The new line is walked from its start: its first word may need breaking.
                fitsUntil = lineStart;
                i = lineStart;
                continue;
            } else if (rect->left + extent(lineStart, i + count) > rect->right) {
                endLine(i, i);
            }
        }
        i += count;
    }
    // The last line, which ends at the end of the text.
    if (lineStart < length) {
        if (!calc) {
            RECT band{rect->left, top, rect->right, top + lineHeight};
            DrawTextLine(target, text, lineStart, length - lineStart, &band, lineFormat);
        }
        widest = std::max<int>(widest, rect->left + extent(lineStart, length));
        top += lineHeight + interHeight_;
    }
    if (calc) {
        rect->right = widest;
        rect->bottom = top - interHeight_;
        if (rect->bottom < rect->top) rect->bottom = rect->top;
    }
}

}  // namespace LOOM
