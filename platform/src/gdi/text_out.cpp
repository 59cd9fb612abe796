// Text at a point, text extents and metrics.
#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "text_engine.h"
#include "text_lines.h"
#include "text_paint.h"

using namespace platform_gdi;

namespace {

// The characters' layout with the DC's font; the caller holds the text lock.
struct ScopedLayout {
    // Declare it after the TextLock: locals are destroyed in reverse order, so the layout is
    // released while the lock is still held.
    ScopedLayout(FontObject& font, const std::string& text) : layout(NewLayout(font, text)) {}
    ~ScopedLayout() { g_object_unref(layout); }
    PangoLayout* layout;
};

}  // namespace

extern "C" {

// The height comes from the font rather than the text, so an empty string yields a width of 0 and
// a full line height.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if (!psizl || c < 0 || (c > 0 && !lpString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TextLock lock;
    FontObject& font = *dc->state.font;
    psizl->cy = Metrics(font).height;
    psizl->cx = 0;
    if (c > 0) {
        ScopedLayout l(font, ToUtf8(lpString, static_cast<size_t>(c)));
        psizl->cx = LineWidth(l.layout);
    }
    return TRUE;
}

// Measures each prefix in the shaped whole, so kerning and joining count. With advances of 8 and
// nMaxExtent 20, lpnDx receives 8, 16, 24 and lpnFit 2. A negative nMaxExtent sets no limit;
// lpSize covers the entire string either way.
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit, LPINT lpnDx,
                           LPSIZE lpSize) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if (!lpSize || cchString < 0 || (cchString > 0 && !lpszString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TextLock lock;
    FontObject& font = *dc->state.font;
    std::string utf8 = ToUtf8(lpszString, static_cast<size_t>(cchString));
    ScopedLayout l(font, utf8);
    lpSize->cx = cchString > 0 ? LineWidth(l.layout) : 0;
    lpSize->cy = Metrics(font).height;
    PangoLayoutLine* line = pango_layout_get_line_readonly(l.layout, 0);
    int fit = 0;
    int running = 0;
    int byte = 0;
    for (int i = 0; i < cchString; ++i) {
        byte += Utf8Length(lpszString[i]);
        int x = 0;
        // byte - 1 lies inside the current character, and TRUE asks for its trailing edge, the
        // extent up to and including it. x is in pango units.
        if (line) pango_layout_line_index_to_x(line, byte > 0 ? byte - 1 : 0, TRUE, &x);
        // Extents never shrink, even where right-to-left runs place a character to the left.
        running = std::max(running, PANGO_PIXELS(x));
        if (lpnDx) lpnDx[i] = running;
        if (nMaxExtent < 0 || running <= nMaxExtent) fit = i + 1;
    }
    if (lpnFit) *lpnFit = fit;
    return TRUE;
}

// Sizes come from the cached Metrics and style flags from the LOGFONT; the character range and the
// pitch and family are the same for every font.
BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc || !lptm) return FALSE;
    TextLock lock;
    FontObject& font = *dc->state.font;
    const FontMetrics& m = Metrics(font);
    const LOGFONTW& lf = font.logFont;
    *lptm = TEXTMETRICW{};
    lptm->tmHeight = m.height;
    lptm->tmAscent = m.ascent;
    lptm->tmDescent = m.descent;
    lptm->tmInternalLeading = m.internalLeading;
    lptm->tmExternalLeading = m.externalLeading;
    lptm->tmAveCharWidth = m.aveCharWidth;
    lptm->tmMaxCharWidth = m.maxCharWidth;
    // FontDescription draws FW_DONTCARE as normal too.
    lptm->tmWeight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
    lptm->tmDigitizedAspectX = 96;
    lptm->tmDigitizedAspectY = 96;
    lptm->tmFirstChar = 0x20;
    lptm->tmLastChar = 0xFFFC;
    lptm->tmDefaultChar = 0x25A1;
    lptm->tmBreakChar = 0x20;
    lptm->tmItalic = lf.lfItalic;
    lptm->tmUnderlined = lf.lfUnderline;
    lptm->tmStruckOut = lf.lfStrikeOut;
    // TMPF_FIXED_PITCH set means a variable-pitch font.
    lptm->tmPitchAndFamily = TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE | FF_SWISS;
    lptm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

// Reports the name the font was requested with, which need not be the face that draws. Without a
// buffer the result is the size needed, terminator included.
int GetTextFaceW(HDC hdc, int c, LPWSTR lpName) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return 0;
    const WCHAR* face = dc->state.font->logFont.lfFaceName;
    int length = 0;
    while (length < LF_FACESIZE - 1 && face[length]) ++length;
    if (!lpName) return length + 1;
    if (c <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One place is kept for the terminator: "Arial" into a buffer of 4 gives "Ari" and returns 4.
    int n = std::min(length, c - 1);
    std::wmemcpy(lpName, face, static_cast<size_t>(n));
    lpName[n] = 0;
    return n + 1;
}

// Fills the background, lays the text out, moves the current position if asked and paints last. A
// DC without a canvas still goes through the layout, because the position has to advance there
// too.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                 const INT* lpDx) {
    Ref<DcObject> dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if ((c > 0 && !lpString) || ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !lprect) || c > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Canvas canvas;
    const bool drawable = CanvasOf(*dc, canvas);
    const RECT* clip = (options & ETO_CLIPPED) ? lprect : nullptr;
    // Comes before the test for empty text, since a call with no characters is a common way to
    // fill a rectangle.
    if (drawable && (options & ETO_OPAQUE)) FillBackground(*dc, canvas, *lprect, nullptr);
    if (c == 0) return TRUE;

    TextLock lock;
    FontObject& font = *dc->state.font;
    const FontMetrics& m = Metrics(font);
    const UINT align = dc->state.textAlign;
    // The current position replaces the x and y arguments.
    if (align & TA_UPDATECP) {
        x = dc->state.currentPos.x;
        y = dc->state.currentPos.y;
    }

    // With advances given, each character stands at its own place.
    std::vector<TextLine> pieces;
    std::vector<int> offsets;
    int width = 0;
    ScopedLayout scratch(font, std::string());
    if (lpDx) {
        // Advances of 8, 10 and 6 put the characters at 0, 8 and 18, with a total width of 24.
        // Each is shaped alone, so neighbours do not join or kern.
        for (UINT i = 0; i < c; ++i) {
            TextLine piece;
            piece.utf8 = ToUtf8(lpString + i, 1);
            pieces.push_back(piece);
            offsets.push_back(width);
            width += lpDx[i];
        }
    } else {
        TextLine line;
        line.utf8 = ToUtf8(lpString, c);
        MeasureLine(scratch.layout, font, line);
        width = line.width;
        pieces.push_back(line);
        offsets.push_back(0);
    }

    int left = x;
    // TA_CENTER contains the TA_RIGHT bit, so it is compared in full and first. At x 100 and width
    // 40, left is 80 centred and 60 right-aligned.
    if ((align & TA_CENTER) == TA_CENTER) {
        left = x - width / 2;
    } else if (align & TA_RIGHT) {
        left = x - width;
    }
    int baseline = y + m.ascent;
    // TA_BASELINE likewise contains TA_BOTTOM. For y 50, ascent 15 and descent 4 the baseline is
    // 65 by default, 50 with TA_BASELINE and 46 with TA_BOTTOM.
    if ((align & TA_BASELINE) == TA_BASELINE) {
        baseline = y;
    } else if (align & TA_BOTTOM) {
        baseline = y - m.descent;
    }
    if (align & TA_UPDATECP) {
        // Left-aligned text moves the position to its right edge and right-aligned text to its
        // left edge; centred text leaves it alone.
        if ((align & TA_CENTER) != TA_CENTER) dc->state.currentPos.x = (align & TA_RIGHT) ? left : left + width;
    }
    if (!drawable) return TRUE;
    const RECT extent{left, baseline - m.ascent, left + width, baseline + m.descent};
    // Not needed after ETO_OPAQUE, which has already filled the caller's rectangle.
    if (dc->state.bkMode == OPAQUE && !(options & ETO_OPAQUE)) FillBackground(*dc, canvas, extent, clip);
    std::vector<PlacedLine> placed;
    // The placed lines point into pieces, so that vector must not change until PaintLines returns.
    for (size_t i = 0; i < pieces.size(); ++i) placed.push_back(PlacedLine{&pieces[i], left + offsets[i], baseline});
    PaintLines(*dc, canvas, scratch.layout, font, placed, clip, extent);
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    // Checked before the cast, which would turn -1 into 4294967295.
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

}  // extern "C"
