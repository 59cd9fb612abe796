// DrawTextW: text laid out in a rectangle.
#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "text_engine.h"
#include "text_lines.h"
#include "text_paint.h"

using namespace platform_gdi;

namespace {

// DT_RTLREADING: the paragraphs read right to left; everything else keeps left-to-right.
class ReadingDirection {
public:
    // Pango keeps the base direction in the context, not in the layout, and a layout caches its
    // results. It must be told that its context changed, or it could go on using line data
    // computed for the old direction.
    ReadingDirection(PangoLayout* layout, bool rtl) : layout_(layout), rtl_(rtl) {
        if (!rtl_) return;
        pango_context_set_base_dir(pango_layout_get_context(layout_), PANGO_DIRECTION_RTL);
        pango_layout_context_changed(layout_);
    }
    ~ReadingDirection() {
        if (rtl_) pango_context_set_base_dir(pango_layout_get_context(layout_), PANGO_DIRECTION_LTR);
    }

private:
    PangoLayout* layout_;
    bool rtl_;
};

int LineLeft(const RECT& rc, int width, UINT format) {
    if (format & DT_CENTER) return rc.left + (rc.right - rc.left - width) / 2;
    if (format & DT_RIGHT) return rc.right - width;
    return rc.left;
}

}  // namespace

extern "C" {

int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return 0;
    if (!lprc || cchText < -1 || (cchText != 0 && !lpchText)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // -1 means the text ends at its terminator. The check above has already refused a null text
    // for every count but zero, so wcslen gets a real pointer.
    const size_t count = cchText == -1 ? std::wcslen(lpchText) : static_cast<size_t>(cchText);
    RECT& rc = *lprc;

    TextLock lock;
    FontObject& font = *dc->state.font;
    const FontMetrics& metrics = Metrics(font);
    const int lineHeight = metrics.height + ((format & DT_EXTERNALLEADING) ? metrics.externalLeading : 0);
    // Empty text needs no layout. The measured rectangle gets zero width, and a height of one line
    // only for DT_SINGLELINE, while the result is one line's height in either case.
    if (count == 0) {
        if (format & DT_CALCRECT) {
            rc.right = rc.left;
            rc.bottom = rc.top + ((format & DT_SINGLELINE) ? lineHeight : 0);
        }
        return lineHeight;
    }

    PangoLayout* scratch = NewLayout(font, std::string());
    std::vector<TextLine> lines;
    {
        ReadingDirection direction(scratch, format & DT_RTLREADING);
        const int width = rc.right - rc.left;
        DisplayText display = PrepareDrawText(lpchText, count, format);
        lines = BreakLines(scratch, font, display, format, width);
        // A measuring call skips the shortening, so DT_CALCRECT reports the size of the full text
        // rather than of the text cut to the old width.
        if ((format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) && !(format & DT_CALCRECT)) {
            for (TextLine& line : lines) Ellipsize(scratch, font, line, width);
        }
        const int total = static_cast<int>(lines.size()) * lineHeight;
        if (format & DT_CALCRECT) {
            int widest = 0;
            for (const TextLine& line : lines) widest = std::max(widest, line.width);
            // The top left corner stays fixed and the other two edges move, so the rectangle may
            // shrink as well as grow.
            rc.right = rc.left + widest;
            rc.bottom = rc.top + total;
            g_object_unref(scratch);
            return total;
        }

        int top = rc.top;
        if (format & DT_SINGLELINE) {
            if (format & DT_VCENTER) {
                top = rc.top + (rc.bottom - rc.top - lineHeight) / 2;
            } else if (format & DT_BOTTOM) {
                top = rc.bottom - lineHeight;
            }
        }
        Canvas canvas;
        // A DC without visible pixels skips the painting but still returns the text height below.
        if (CanvasOf(*dc, canvas)) {
            const RECT* clip = (format & DT_NOCLIP) ? nullptr : &rc;
            std::vector<PlacedLine> placed;
            // Starts with left and right swapped, so that the min and max in the loop draw them
            // out to the edges of the placed lines.
            RECT extent{rc.right, top, rc.left, top + total};
            for (size_t i = 0; i < lines.size(); ++i) {
                int x = LineLeft(rc, lines[i].width, format);
                int y = top + static_cast<int>(i) * lineHeight;
                // Holds a pointer into `lines`, which must not be resized until PaintLines is
                // done. The y given is the baseline, not the top of the line.
                placed.push_back(PlacedLine{&lines[i], x, y + metrics.ascent});
                extent.left = std::min<LONG>(extent.left, x);
                extent.right = std::max<LONG>(extent.right, x + lines[i].width);
                if (dc->state.bkMode == OPAQUE) {
                    // All the backgrounds are filled before PaintLines draws any text; otherwise
                    // the next line's fill could wipe out glyph parts that reach below their own
                    // line.
                    FillBackground(*dc, canvas, RECT{x, y, x + lines[i].width, y + lineHeight}, clip);
                }
            }
            PaintLines(*dc, canvas, scratch, font, placed, clip, extent);
        }
        g_object_unref(scratch);
        const bool offset = (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM));
        return offset ? top - rc.top + total : total;
    }
}

}  // extern "C"
