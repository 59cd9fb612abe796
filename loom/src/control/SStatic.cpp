#include "control/SStatic.h"

#include <algorithm>
#include <cwchar>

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

void SStatic::RenderLines(IRenderTarget* target, const wchar_t* text, int length, RECT* rect, UINT format) {
    if (length < 0) length = static_cast<int>(std::wcslen(text));
    bool calc = (format & DT_CALCRECT) != 0;
    SIZE letter{};
    target->MeasureText(L"A", 1, &letter);
    const int lineHeight = letter.cy;
    const UINT lineFormat = format & ~(DT_VCENTER | DT_BOTTOM);
    int top = rect->top;
    int widest = rect->left;
    int lineStart = 0;
    int width = 0;
    auto endLine = [&](int end, int next) {
        if (end > lineStart && !calc) {
            RECT band{rect->left, top, rect->right, top + lineHeight};
            DrawTextLine(target, text, lineStart, end - lineStart, &band, lineFormat);
        }
        widest = std::max(widest, rect->left + width);
        top += lineHeight + interHeight_;
        lineStart = next;
        width = 0;
    };
    int i = 0;
    while (i < length) {
        if (text[i] == L'\\' && i + 1 < length && text[i + 1] == L'n') {
            endLine(i, i + 2);
            i += 2;
            continue;
        }
        if (text[i] == L'\n') {
            endLine(i, i + 1);
            ++i;
            continue;
        }
        // A surrogate pair is one character where wchar_t holds UTF-16.
        int count = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < length) ? 2 : 1;
        SIZE size{};
        target->MeasureText(text + i, count, &size);
        // The first character of a line always fits.
        if (rect->left + width + size.cx > rect->right && i > lineStart) endLine(i, i);
        width += size.cx;
        i += count;
    }
    // The last line, which ends at the end of the text.
    if (lineStart < length || width > 0) {
        if (!calc) {
            RECT band{rect->left, top, rect->right, top + lineHeight};
            DrawTextLine(target, text, lineStart, length - lineStart, &band, lineFormat);
        }
        widest = std::max(widest, rect->left + width);
        top += lineHeight + interHeight_;
    }
    if (calc) {
        rect->right = widest;
        rect->bottom = top - interHeight_;
        if (rect->bottom < rect->top) rect->bottom = rect->top;
    }
}

}  // namespace LOOM
