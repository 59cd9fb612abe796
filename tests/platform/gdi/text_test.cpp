/*
 * Checks text output by drawing into an in-memory surface and examining the pixels, or by
 * measuring rectangles with DT_CALCRECT. A test makes a Surface, selects a Font into its DC, then
 * calls Draw or Measure, or GDI itself where the return value or leftover background matters. Draw
 * wipes the surface each time, so a picture needed for a later comparison is copied out with
 * Pixels first. Glyph coverage is checked twice: by shaping with Pango directly, and through the
 * list of missing glyphs that the drawing layer keeps between calls until it is reset.
 */
#include <windows.h>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <gtest/gtest.h>

#include <platform/text_hooks.h>

#include <string>
#include <vector>

#include "surface_fixture.h"

using gdi_test::Surface;

namespace {

// The alpha of 0xFF matters: drawn pixels get alpha 0, so even a white one that text drawing wrote
// counts as different from the paper.
constexpr uint32_t kPaper = 0xFFFFFFFF;

struct Language {
    const char* code;
    const wchar_t* text;
};

// A line of each interface language.
const Language kLanguages[] = {
    {"zh_CN", L"简体中文 登录"},        {"en_US", L"Sign in to Brimsel"}, {"zh_TW", L"繁體中文 登入"},
    {"ja_JP", L"日本語でログイン"},     {"ko_KR", L"한국어 로그인"},      {"ru_RU", L"Русский вход"},
    {"th_TH", L"ภาษาไทย เข้าสู่ระบบ"}, {"id_ID", L"Bahasa Indonesia"},   {"ar_SA", L"العربية تسجيل الدخول"},
    {"es_ES", L"Español, señal"},       {"pt_BR", L"Português ação"},     {"de_DE", L"Deutsch Größe"},
    {"fr_FR", L"Français élève"},
};

// Keeps a font selected into a DC for the length of a scope. Declare it after the Surface whose DC
// it uses: locals are destroyed in reverse order, so the old font is put back while that DC still
// exists.
class Font {
public:
    Font(HDC dc, LONG height, const wchar_t* face, LONG weight = FW_NORMAL) : dc_(dc) {
        LOGFONTW lf{};
        // A negative height asks for the character height without internal leading; a positive one
        // would mean the whole cell.
        lf.lfHeight = height;
        lf.lfWeight = weight;
        // At most 31 characters are copied into the zeroed structure, so the name stays terminated
        // however long it is.
        wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        font_ = CreateFontIndirectW(&lf);
        old_ = SelectObject(dc, font_);
    }
    ~Font() {
        // The font has to leave the DC before it can be deleted.
        SelectObject(dc_, old_);
        DeleteObject(font_);
    }

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
};

void Draw(Surface& s, const wchar_t* text, UINT format, RECT r) {
    // Wiping first means the surface holds only this text afterwards, whatever the previous call
    // left there.
    s.fill(kPaper);
    SetBkMode(s.dc(), TRANSPARENT);
    SetTextColor(s.dc(), RGB(0, 0, 0));
    DrawTextW(s.dc(), text, -1, &r, format);
}

// With DT_CALCRECT nothing is drawn; right and bottom of the local rectangle are set to the text's
// extent. The width limits lines only when DT_WORDBREAK is given, so a long single line can come
// back wider than it.
RECT Measure(HDC dc, const wchar_t* text, UINT format, LONG width = 1000) {
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text, -1, &r, format | DT_CALCRECT);
    return r;
}

std::vector<uint32_t> Pixels(const Surface& s) { return std::vector<uint32_t>(s.bits(), s.bits() + s.width() * s.height()); }

// Glyphs the shaper had to draw as boxes, with the fonts the drawing layer loads.
int MissingGlyphs(const std::string& face, const std::string& utf8) {
    // Built on the first call and kept for the rest of the process, since loading the
    // configuration and scanning its fonts is too much to repeat for every string. The map gets
    // its own configuration, so the result depends on the fonts that file names and not on the
    // default setup of the machine.
    static PangoFontMap* fontMap = [] {
        FcConfig* config = FcConfigCreate();
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(HARLUNE_FONTS_CONF_PATH), FcTrue);
        FcConfigBuildFonts(config);
        // The FreeType kind is asked for by name because only a fontconfig-based map can take the
        // configuration set on the next line.
        PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        return map;
    }();
    PangoContext* context = pango_font_map_create_context(fontMap);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* desc = pango_font_description_from_string(face.c_str());
    // An absolute size is in device units, 16 * 1024 here for 16 pixels, so no screen resolution
    // enters into it.
    pango_font_description_set_absolute_size(desc, 16 * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, utf8.c_str(), -1);
    int unknown = pango_layout_get_unknown_glyphs_count(layout);
    pango_font_description_free(desc);
    g_object_unref(layout);
    g_object_unref(context);
    return unknown;
}

std::string Utf8(const wchar_t* text) {
    // With a length of -1 the count includes the terminator. U+E000 takes three bytes, so n is 4
    // and the final resize leaves 3.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

}  // namespace

TEST(Text, EveryInterfaceLanguageDrawsWithRealGlyphs) {
    Surface s(400, 40);
    Font font(s.dc(), -20, L"宋体");
    // The record of missing glyphs outlives single draws and tests, so it is emptied here and
    // again at the end of each round; otherwise the check for an empty list would see boxes drawn
    // earlier.
    platform::gdi::ResetMissingGlyphLines();
    for (const Language& lang : kLanguages) {
        SCOPED_TRACE(lang.code);
        EXPECT_EQ(MissingGlyphs("宋体", Utf8(lang.text)), 0);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(s.dc(), lang.text, static_cast<int>(wcslen(lang.text)), &size));
        EXPECT_GT(size.cx, 20);
        Draw(s, lang.text, DT_SINGLELINE | DT_NOPREFIX, RECT{0, 0, 400, 40});
        EXPECT_GT(s.countDifferent(kPaper), 40);
        EXPECT_TRUE(platform::gdi::MissingGlyphLines().empty()) << "the painter saw boxes";
        std::vector<uint32_t> text = Pixels(s);
        // The same number of characters that no font has: boxes.
        std::wstring tofu(wcslen(lang.text), L'\xE000');
        Draw(s, tofu.c_str(), DT_SINGLELINE | DT_NOPREFIX, RECT{0, 0, 400, 40});
        // Were the real text also drawn as boxes, the two pictures could come out the same.
        EXPECT_NE(Pixels(s), text);
        // The painter records what it drew as boxes, for screenshot tests to check.
        const std::vector<platform::gdi::MissingGlyphLine> boxes = platform::gdi::MissingGlyphLines();
        // One drawn line makes one entry, which counts every character of it: the zh_CN line has 7
        // characters with its space, so 7 must be reported missing.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, Utf8(tofu.c_str()));
        EXPECT_EQ(boxes[0].missing, static_cast<int>(tofu.size()));
        platform::gdi::ResetMissingGlyphLines();
    }
    // A private-use character must be counted as unknown, which shows that the zeros above are not
    // just what the counter returns for everything.
    EXPECT_GT(MissingGlyphs("宋体", "\xEE\x80\x80"), 0);
}

TEST(Text, EmojiHaveAGlyph) {
    EXPECT_EQ(MissingGlyphs("Helvetica", "\xF0\x9F\x98\x80"), 0);
    Surface s(60, 40);
    Font font(s.dc(), -24, L"Helvetica");
    Draw(s, L"\U0001F600", DT_SINGLELINE, RECT{0, 0, 60, 40});
    // A colour glyph: some drawn pixel is neither black, white nor grey.
    bool coloured = false;
    for (int i = 0; i < 60 * 40 && !coloured; ++i) {
        uint32_t p = s.bits()[i];
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // Smoothed black text on white has equal channels in each pixel, so a gap of more than 40
        // between two of them can only come from a coloured glyph.
        coloured = std::abs(r - g) > 40 || std::abs(g - b) > 40;
    }
    EXPECT_TRUE(coloured);
}

TEST(Text, ArabicRunsRightToLeft) {
    // A long word, a space, a short word: read right to left, the short word ends up on the
    // left and the gap between the words near the left edge.
    Surface s(300, 40);
    Font font(s.dc(), -24, L"宋体");
    const wchar_t* text = L"العربيةالعربية ب";
    Draw(s, text, DT_SINGLELINE | DT_NOPREFIX, RECT{0, 0, 300, 40});
    RECT ink = s.inkBox(kPaper);
    ASSERT_GT(ink.right, ink.left);
    // The widest run of empty columns inside the ink is the space.
    int bestStart = 0, bestLength = 0, runStart = -1;
    for (int x = ink.left; x < ink.right; ++x) {
        // A rectangle one pixel wide tests a single column over the full height.
        bool empty = s.countDifferent(kPaper, RECT{x, 0, x + 1, 40}) == 0;
        if (empty && runStart < 0) runStart = x;
        // A gap is counted when the next inked column closes it. The last column of the ink box
        // has ink by definition, so no gap is left open when the loop ends.
        if (!empty && runStart >= 0) {
            if (x - runStart > bestLength) {
                bestLength = x - runStart;
                bestStart = runStart;
            }
            runStart = -1;
        }
    }
    ASSERT_GT(bestLength, 2);
    // For ink from 10 to 160 the gap would have to start before x = 60. Laid out left to right,
    // the one-letter word and its gap would sit at the far right instead.
    EXPECT_LT(bestStart - ink.left, (ink.right - ink.left) / 3);
}

// Whether the picture of `part` (drawn alone, left to right) appears column for column inside
// `whole`, on the same baseline.
bool AppearsIn(const Surface& whole, const Surface& part) {
    const RECT p = part.inkBox(kPaper);
    const RECT w = whole.inkBox(kPaper);
    if (p.right <= p.left || w.right <= w.left) return false;
    // Slides the ink of the part along the whole, sideways only, so both must share a baseline.
    // With part ink at 2 to 130 and whole ink at 100 to 400, dx runs from 98 to 270, and x + dx
    // stays inside the ink of the whole.
    for (int dx = w.left - p.left; dx + p.right <= w.right; ++dx) {
        int differing = 0;
        for (int y = p.top; y < p.bottom && differing < 8; ++y) {
            for (int x = p.left; x < p.right; ++x) {
                if (part.at(x, y) != whole.at(x + dx, y)) ++differing;
            }
        }
        // Up to seven differing pixels are tolerated, which leaves room for small rendering
        // differences between the two drawings.
        if (differing < 8) return true;
    }
    return false;
}

TEST(Text, AnArabicExpiryLineKeepsTheIsolatedDateInOrder) {
    // The main window's expiry line: Arabic words, then the date. Digits after Arabic letters
    // are Arabic numbers to the bidirectional algorithm and a hyphen does not join those, so a
    // bare date would read 12-01-2027; isolated left to right it keeps its order.
    const wchar_t* date = L"2027-01-12 02:44:45";
    // U+2066 opens a left-to-right isolate and U+2069 closes it; neither is a visible character.
    const std::wstring line = std::wstring(L"تاريخ الانتهاء: ") + L"\u2066" + date + L"\u2069";
    Surface whole(420, 40), alone(420, 40);
    Font wholeFont(whole.dc(), -16, L"Helvetica");
    Font aloneFont(alone.dc(), -16, L"Helvetica");
    // The date alone, placed where the line ends: same x grid, same baseline.
    Draw(whole, line.c_str(), DT_SINGLELINE | DT_NOPREFIX | DT_RIGHT | DT_RTLREADING, RECT{0, 0, 400, 40});
    Draw(alone, date, DT_SINGLELINE | DT_NOPREFIX, RECT{0, 0, 400, 40});
    EXPECT_TRUE(AppearsIn(whole, alone)) << "the date is not drawn in its own order";
    // The same date without the isolation is reordered: the check can tell the two apart.
    Surface bare(420, 40);
    Font bareFont(bare.dc(), -16, L"Helvetica");
    const std::wstring unisolated = std::wstring(L"تاريخ الانتهاء: ") + date;
    Draw(bare, unisolated.c_str(), DT_SINGLELINE | DT_NOPREFIX | DT_RIGHT | DT_RTLREADING, RECT{0, 0, 400, 40});
    EXPECT_FALSE(AppearsIn(bare, alone));
}

TEST(Text, WidthsBeyondWhatPangoUnitsHoldAreClamped) {
    Surface s(64, 64);
    Font font(s.dc(), -16, L"Helvetica");
    // 8388607 pixels are more than a 32-bit count of 1/1024 pixel can hold.
    RECT huge{0, 0, 8388607, 64};
    // 8388607 * 1024 cut to 32 bits would be -1024, not a large width. Clamped, the limit stays
    // wide enough for both words on one line, which the height comparison confirms.
    EXPECT_GT(DrawTextW(s.dc(), L"two words", -1, &huge, DT_WORDBREAK | DT_CALCRECT), 0);
    EXPECT_EQ(huge.bottom, Measure(s.dc(), L"two words", 0).bottom);
    // Here the width itself is 16777214 pixels and the left edge is far below zero, so the
    // position needs to be kept in range as well.
    RECT negative{-8388607, 0, 8388607, 64};
    EXPECT_GT(DrawTextW(s.dc(), L"two words", -1, &negative, DT_WORDBREAK), 0);
}

TEST(Text, PrefixesShowOneAmpersandAndUnderlineTheMnemonic) {
    Surface s(200, 40);
    Font font(s.dc(), -16, L"Helvetica");
    RECT plain = Measure(s.dc(), L"File", DT_SINGLELINE | DT_NOPREFIX);
    RECT mnemonic = Measure(s.dc(), L"&File", DT_SINGLELINE);
    // The prefix character takes no room, a doubled one takes the room of one, and a lone one at
    // the end of the text vanishes.
    EXPECT_EQ(mnemonic.right, plain.right);
    EXPECT_EQ(Measure(s.dc(), L"a&&b", DT_SINGLELINE).right, Measure(s.dc(), L"a&b", DT_SINGLELINE | DT_NOPREFIX).right);
    EXPECT_EQ(Measure(s.dc(), L"ab&", DT_SINGLELINE).right, Measure(s.dc(), L"ab", DT_SINGLELINE).right);

    Draw(s, L"File", DT_SINGLELINE | DT_NOPREFIX, RECT{0, 0, 200, 40});
    const int plainInk = s.countDifferent(kPaper);
    const std::vector<uint32_t> plainPixels = Pixels(s);
    Draw(s, L"&File", DT_SINGLELINE, RECT{0, 0, 200, 40});
    EXPECT_GT(s.countDifferent(kPaper), plainInk);  // the underline
    // Hiding the prefix drops the underline but still swallows the ampersand, so the picture must
    // equal plain "File" pixel for pixel.
    Draw(s, L"&File", DT_SINGLELINE | DT_HIDEPREFIX, RECT{0, 0, 200, 40});
    EXPECT_EQ(Pixels(s), plainPixels);
}

TEST(Text, WordBreakWrapsAtSpacesAndBreaksWordsThatCannotFit) {
    // This test only measures, so the surface can be smaller than the text.
    Surface s(10, 10);
    Font font(s.dc(), -16, L"Helvetica");
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(s.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);

    const wchar_t* text = L"one two three four five";
    RECT single = Measure(s.dc(), text, 0);
    EXPECT_EQ(single.bottom, tm.tmHeight);
    RECT wrapped = Measure(s.dc(), text, DT_WORDBREAK, 70);
    EXPECT_GE(wrapped.bottom, 3 * tm.tmHeight);
    EXPECT_LE(wrapped.right, 70);
    EXPECT_EQ(wrapped.bottom % tm.tmHeight, 0);
    // Each line holds whole words: no line is narrower than its longest word allows.
    RECT three = Measure(s.dc(), L"three", 0);
    EXPECT_GE(wrapped.right, three.right);

    // There is no space to wrap at in these 20 letters, so the word itself has to be split to stay
    // within 40 pixels.
    RECT longWord = Measure(s.dc(), L"Supercalifragilistic", DT_WORDBREAK, 40);
    EXPECT_GE(longWord.bottom, 2 * tm.tmHeight);
    EXPECT_LE(longWord.right, 40);
    // Explicit line breaks count without DT_WORDBREAK, and not with DT_SINGLELINE.
    EXPECT_EQ(Measure(s.dc(), L"a\r\nb\nc", 0).bottom, 3 * tm.tmHeight);
    EXPECT_EQ(Measure(s.dc(), L"a\r\nb\nc", DT_SINGLELINE).bottom, tm.tmHeight);
}

TEST(Text, EndEllipsisCutsTheLineToFitWithDots) {
    Surface s(120, 30);
    Font font(s.dc(), -16, L"Helvetica");
    const wchar_t* text = L"A rather long line of text";
    // The box ends 20 pixels before the surface does, so text running past it would show up as ink
    // beyond 100.
    const RECT box{0, 0, 100, 30};
    Draw(s, text, DT_SINGLELINE, box);
    const std::vector<uint32_t> clipped = Pixels(s);
    EXPECT_GE(s.inkBox(kPaper).right, 95);
    EXPECT_LE(s.inkBox(kPaper).right, 100);

    Draw(s, text, DT_SINGLELINE | DT_END_ELLIPSIS, box);
    RECT ink = s.inkBox(kPaper);
    EXPECT_LE(ink.right, 100);
    EXPECT_NE(Pixels(s), clipped);
    // The text ends in three dots: those columns match "..." drawn alone at the line's end.
    const std::vector<uint32_t> ellipsized = Pixels(s);
    bool matched = false;
    // The last dot's ink may stop a little short of the line's end, so four possible ends are
    // tried, from the ink's right edge to 3 pixels further.
    for (LONG end = ink.right; end <= ink.right + 3 && !matched; ++end) {
        Draw(s, L"...", DT_SINGLELINE | DT_RIGHT, RECT{0, 0, end, 30});
        RECT dots = s.inkBox(kPaper);
        // Starting from false when no dots were drawn keeps an empty picture from counting as a
        // match.
        bool same = dots.right > dots.left;
        for (int y = 0; y < 30 && same; ++y) {
            for (int x = dots.left; x < dots.right && same; ++x) same = s.at(x, y) == ellipsized[y * 120 + x];
        }
        matched = same;
    }
    EXPECT_TRUE(matched);
    // Measuring ignores the ellipsis.
    EXPECT_GT(Measure(s.dc(), text, DT_SINGLELINE | DT_END_ELLIPSIS, 100).right, 100);
}

TEST(Text, AlignmentAndVerticalCentring) {
    Surface s(200, 60);
    Font font(s.dc(), -16, L"Helvetica");
    TEXTMETRICW tm{};
    GetTextMetricsW(s.dc(), &tm);
    RECT r{0, 0, 200, 60};
    int result = DrawTextW(s.dc(), L"Mid", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_CALCRECT);
    EXPECT_EQ(result, tm.tmHeight);
    s.fill(kPaper);
    // The measuring call above overwrote the rectangle, so it is set up again before drawing.
    r = RECT{0, 0, 200, 60};
    result = DrawTextW(s.dc(), L"Mid", -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    // With DT_VCENTER the result runs from the top of the rectangle to the bottom of the text: a
    // line height of 18 gives 21 + 18 = 39.
    EXPECT_EQ(result, (60 - tm.tmHeight) / 2 + tm.tmHeight);
    RECT ink = s.inkBox(kPaper);
    EXPECT_NEAR((ink.left + ink.right) / 2, 100, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 30, 6);
    Draw(s, L"Right", DT_SINGLELINE | DT_RIGHT, RECT{0, 0, 200, 60});
    EXPECT_GE(s.inkBox(kPaper).right, 196);
}

TEST(Text, DrawingClearsAlphaOnlyWhereItDraws) {
    // A background with full alpha and three distinct channels makes any written pixel stand out.
    Surface s(100, 30, 0xFF3366FF);
    Font font(s.dc(), -16, L"Helvetica");
    SetBkMode(s.dc(), TRANSPARENT);
    RECT r{0, 0, 100, 30};
    DrawTextW(s.dc(), L"Alpha", -1, &r, DT_SINGLELINE);
    int touched = 0;
    for (int i = 0; i < 100 * 30; ++i) {
        uint32_t p = s.bits()[i];
        if (p != 0xFF3366FF) {
            EXPECT_EQ(p >> 24, 0u);
            ++touched;
        }
    }
    // Without this the loop would also pass if nothing had been drawn.
    EXPECT_GT(touched, 30);
}

TEST(Text, ExtTextOutFillsItsOpaqueRectangleAndAligns) {
    Surface s(200, 40, kPaper);
    Font font(s.dc(), -16, L"Helvetica");
    SetBkColor(s.dc(), RGB(0, 0, 255));
    RECT r{10, 5, 60, 30};
    ASSERT_TRUE(ExtTextOutW(s.dc(), 12, 8, ETO_OPAQUE | ETO_CLIPPED, &r, L"Clip me please", 14, nullptr));
    // This point is inside the filled rectangle but left of and above the text origin (12, 8), so
    // it shows the bare background colour: blue in the low byte, alpha 0.
    EXPECT_EQ(s.at(11, 6), 0x000000FFu);
    EXPECT_EQ(s.at(61, 6), kPaper);
    EXPECT_EQ(s.countDifferent(kPaper, RECT{60, 0, 200, 40}), 0);

    s.fill(kPaper);
    SetBkMode(s.dc(), TRANSPARENT);
    // With TA_RIGHT the x passed to TextOutW is where the text ends, so the ink has to stop at or
    // just before 150.
    SetTextAlign(s.dc(), TA_RIGHT | TA_TOP);
    ASSERT_TRUE(TextOutW(s.dc(), 150, 5, L"Right", 5));
    RECT ink = s.inkBox(kPaper);
    EXPECT_LE(ink.right, 150);
    EXPECT_GE(ink.right, 140);
}

TEST(Text, FacesOfTheResourcesExist) {
    HDC dc = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    auto exists = [dc](const wchar_t* face) {
        // EnumFontsW returns what the callback last returned, so getting 2 back means that it was
        // called for at least one font of that face.
        return EnumFontsW(dc, face, [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM) { return 2; }, 0) == 2;
    };
    EXPECT_TRUE(exists(L"宋体"));
    EXPECT_TRUE(exists(L"微软雅黑"));
    EXPECT_TRUE(exists(L"Helvetica"));
    EXPECT_TRUE(exists(L"Noto Sans"));
    EXPECT_FALSE(exists(L"No Such Face"));
    DeleteDC(dc);
}

TEST(Text, BadArgumentsFailWithoutDrawing) {
    Surface s(10, 10);
    RECT r{0, 0, 10, 10};
    EXPECT_EQ(DrawTextW(s.dc(), nullptr, 3, &r, 0), 0);
    EXPECT_EQ(DrawTextW(s.dc(), L"x", 1, nullptr, 0), 0);
    EXPECT_EQ(DrawTextW(nullptr, L"x", 1, &r, 0), 0);
    SIZE size{};
    // Unlike DrawTextW, this call does not take -1 to mean a terminated string.
    EXPECT_FALSE(GetTextExtentPoint32W(s.dc(), L"x", -1, &size));
    RECT empty{5, 5, 50, 50};
    // Empty text still has the height of a line but no width, so the right edge collapses onto the
    // left one at 5.
    EXPECT_GT(DrawTextW(s.dc(), L"", 0, &empty, DT_CALCRECT | DT_SINGLELINE), 0);
    EXPECT_EQ(empty.right, 5);
}
