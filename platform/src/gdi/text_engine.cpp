/*
 * Holds one process-wide pango setup and turns logical fonts and wide text into shaped layouts,
 * metrics and break positions. GetEngine builds the configuration, the font map and two contexts
 * on first use; FontDescription and Metrics then fill caches inside the FontObject, and NewLayout
 * joins a context, a description and the text, the latter through SetLayoutText. These functions
 * do not take the lock themselves, so a caller creates a TextLock first and keeps it while it
 * works with the results. Positions in text are UTF-8 byte offsets, so Utf8Length has to agree
 * with ToUtf8.
 */
#include "text_engine.h"
#include "font_config.h"
#include <platform/never_destroyed.h>

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>

namespace platform_gdi {

namespace {

// Recursive, so that a thread already holding a TextLock can construct another without
// deadlocking.
std::recursive_mutex& Lock() {
    static platform::NeverDestroyed<std::recursive_mutex> lock;
    return lock.get();
}

struct Engine {
    FcConfig* config = nullptr;
    PangoFontMap* fontMap = nullptr;
    PangoContext* smooth = nullptr;
    PangoContext* aliased = nullptr;
};

PangoContext* MakeContext(PangoFontMap* fontMap, cairo_antialias_t antialias) {
    PangoContext* ctx = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Hinted metrics and rounded glyph positions put advances on whole pixels, so that widths
    // measured in pixels agree with where the glyphs land.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    // Together with auto_dir switched off in NewLayout this keeps the paragraph left-to-right even
    // when the text begins with Hebrew or Arabic; runs inside it are still reordered.
    pango_context_set_base_dir(ctx, PANGO_DIRECTION_LTR);
    pango_context_set_round_glyph_positions(ctx, TRUE);
    return ctx;
}

// The static's initialiser runs once, on the first call. The map gets the configuration before the
// contexts are created from it, so that both pick from the same faces and differ only in
// antialiasing.
Engine& GetEngine() {
    static Engine* engine = [] {
        static platform::NeverDestroyed<Engine> storage;
        Engine* e = &storage.get();
        FcConfig* config = LoadFontConfig();
        // Ours is the process's: pango's font map would otherwise load the system's default in
        // the background, with whatever the environment and the home folder add to it.
        FcConfigSetCurrent(config);
        e->config = config;
        e->fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(e->fontMap), config);
        e->smooth = MakeContext(e->fontMap, CAIRO_ANTIALIAS_GRAY);
        e->aliased = MakeContext(e->fontMap, CAIRO_ANTIALIAS_NONE);
        return e;
    }();
    return *engine;
}

// The language lets pango choose between regional forms of characters that share a code point, as
// Han characters do in Japanese and Chinese. With nullptr SetLayoutText adds no language
// attribute.
const char* LanguageOfCharset(BYTE charset) {
    switch (charset) {
        case SHIFTJIS_CHARSET:
            return "ja";
        case HANGUL_CHARSET:
        case JOHAB_CHARSET:
            return "ko";
        case GB2312_CHARSET:
            return "zh-cn";
        case CHINESEBIG5_CHARSET:
            return "zh-tw";
        case THAI_CHARSET:
            return "th";
        case ARABIC_CHARSET:
            return "ar";
        case HEBREW_CHARSET:
            return "he";
        case RUSSIAN_CHARSET:
            return "ru";
        default:
            return nullptr;
    }
}

bool Antialiased(const FontObject& font) { return font.logFont.lfQuality != NONANTIALIASED_QUALITY; }

// Ascent plus descent of the family at an em of 100 pixels: turns a cell height into an em.
double CellPerHundredEm(PangoFontDescription* desc) {
    // The family, weight and style must already be set in desc, since they choose the face
    // measured here. The size is left at 100 pixels, so the caller has to set the real one
    // afterwards.
    Engine& e = GetEngine();
    pango_font_description_set_absolute_size(desc, 100.0 * PANGO_SCALE);
    PangoFont* font = pango_font_map_load_font(e.fontMap, e.smooth, desc);
    // With 100 as the fallback the em simply equals the requested cell height.
    if (!font) return 100.0;
    PangoFontMetrics* m = pango_font_get_metrics(font, nullptr);
    double cell = double(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    g_object_unref(font);
    return cell > 0 ? cell : 100.0;
}

}  // namespace

TextLock::TextLock() { Lock().lock(); }
TextLock::~TextLock() { Lock().unlock(); }

FcConfig* TextConfig() { return GetEngine().config; }

PangoContext* TextContext(bool antialias) {
    Engine& e = GetEngine();
    return antialias ? e.smooth : e.aliased;
}

// Built once and kept in the font, so a later change to logFont would not reach the description.
// The pointer belongs to the font; callers must not free it.
const PangoFontDescription* FontDescription(FontObject& font) {
    if (font.description) return font.description;
    const LOGFONTW& lf = font.logFont;
    PangoFontDescription* desc = pango_font_description_new();
    // The name can fill the whole array without a terminator, hence the bounded count.
    size_t faceLength = 0;
    while (faceLength < LF_FACESIZE && lf.lfFaceName[faceLength]) ++faceLength;
    std::string family = ToUtf8(lf.lfFaceName, faceLength);
    pango_font_description_set_family(desc, family.empty() ? "sans-serif" : family.c_str());
    // FW_DONTCARE is 0 and would otherwise be clamped to 100, a very thin face, instead of the
    // normal 400.
    LONG weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<LONG>(lf.lfWeight, 100, 1000);
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // A negative height is the em size, a positive one the cell (ascent plus descent); 0 asks
    // for the default size.
    double em = 12.0;
    if (lf.lfHeight < 0) {
        // Converted before negating, because the most negative LONG has no positive counterpart.
        em = -static_cast<double>(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // A cell height of 20 in a family whose cell is 125 pixels at an em of 100 gives 20 * 100
        // / 125 = 16.
        em = lf.lfHeight * 100.0 / CellPerHundredEm(desc);
    }
    // Beyond this no glyph fits any window; pango's units would overflow long before.
    pango_font_description_set_absolute_size(desc, std::clamp(em, 1.0, 16384.0) * PANGO_SCALE);
    font.description = desc;
    return desc;
}

// Computed once per font. The ascent and descent are rounded up separately and then added, so that
// height is exactly their sum and no glyph row is lost to rounding.
const FontMetrics& Metrics(FontObject& font) {
    if (font.metricsKnown) return font.metrics;
    Engine& e = GetEngine();
    const PangoFontDescription* desc = FontDescription(font);
    FontMetrics& out = font.metrics;
    // The clamped em from the description, not lfHeight, which may be zero or a cell height.
    double em = double(pango_font_description_get_size(desc)) / PANGO_SCALE;
    PangoFont* loaded = pango_font_map_load_font(e.fontMap, TextContext(Antialiased(font)), desc);
    if (loaded) {
        PangoFontMetrics* m = pango_font_get_metrics(loaded, nullptr);
        out.ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
        out.descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
        out.aveCharWidth = std::max(1, PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m)));
        int lineHeight = PANGO_PIXELS_CEIL(pango_font_metrics_get_height(m));
        pango_font_metrics_unref(m);
        g_object_unref(loaded);
        out.height = out.ascent + out.descent;
        out.externalLeading = std::max(0, lineHeight - out.height);
    } else {
        // No face could be loaded: the em is split 80 to 20. An em of 12 gives ascent 10, descent
        // 2 and an average width of 6.
        out.ascent = static_cast<int>(em * 0.8 + 0.5);
        out.descent = static_cast<int>(em * 0.2 + 0.5);
        out.height = out.ascent + out.descent;
        out.aveCharWidth = std::max(1, static_cast<int>(em / 2));
    }
    // The part of the cell beyond the em: an ascent of 15 and a descent of 4 at an em of 16 leave
    // 3.
    out.internalLeading = std::max(0, out.height - static_cast<int>(em + 0.5));
    out.maxCharWidth = std::max(out.aveCharWidth * 2, static_cast<int>(em + 0.5));
    font.metricsKnown = true;
    return out;
}

namespace {

// What a layout was last given: setting the same again would only shape it anew.
struct LayoutContent {
    const FontObject* font = nullptr;
    std::string text;
    int underlineByte = -1;
    int underlineLength = 0;
};

// GLib frees object data through a plain destroy function.
void ForgetContent(gpointer data) { delete static_cast<LayoutContent*>(data); }

}  // namespace

// Only the attributes come from the font here; the face and size were set by NewLayout. A layout
// must therefore be used with the font it was created for.
void SetLayoutText(PangoLayout* layout, FontObject& font, const std::string& utf8, int underlineByte,
                   int underlineLength) {
    auto* content = static_cast<LayoutContent*>(g_object_get_data(G_OBJECT(layout), "harlune-content"));
    if (!content) {
        content = new LayoutContent;  // owned by the layout, freed by ForgetContent
        g_object_set_data_full(G_OBJECT(layout), "harlune-content", content, ForgetContent);
    } else if (content->font == &font && content->text == utf8 && content->underlineByte == underlineByte &&
               content->underlineLength == underlineLength) {
        return;
    }
    content->font = &font;
    content->text = utf8;
    content->underlineByte = underlineByte;
    content->underlineLength = underlineLength;
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    PangoAttrList* attrs = pango_attr_list_new();
    // A new attribute covers the whole text unless its indices are set, and the list takes
    // ownership of it.
    if (font.logFont.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.logFont.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    if (const char* lang = LanguageOfCharset(font.logFont.lfCharSet)) {
        pango_attr_list_insert(attrs, pango_attr_language_new(pango_language_from_string(lang)));
    }
    // Skipped when the font underlines everything already. For "Save As" with the A marked, the
    // range is bytes 5 to 6, the end excluded.
    if (underlineByte >= 0 && underlineLength > 0 && !font.logFont.lfUnderline) {
        PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        u->start_index = static_cast<guint>(underlineByte);
        u->end_index = static_cast<guint>(underlineByte + underlineLength);
        pango_attr_list_insert(attrs, u);
    }
    pango_layout_set_attributes(layout, attrs);
    // The layout holds its own reference to the list.
    pango_attr_list_unref(attrs);
}

PangoLayout* NewLayout(FontObject& font, const std::string& utf8) {
    PangoLayout* layout = pango_layout_new(TextContext(Antialiased(font)));
    pango_layout_set_auto_dir(layout, FALSE);
    pango_layout_set_font_description(layout, FontDescription(font));
    SetLayoutText(layout, font, utf8);
    return layout;
}

int ToPangoUnits(int pixels) {
    // 2097151 pixels; the next whole pixel times 1024 would overflow a signed 32-bit int.
    constexpr int kLimit = G_MAXINT / PANGO_SCALE;
    return std::clamp(pixels, -kLimit, kLimit) * PANGO_SCALE;
}

// Expects a layout without a wrap width, or the result is the width of the widest wrapped line.
int LineWidth(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return logical.width;
}

// The replacement test mirrors ToUtf8: a lone surrogate counts as 3 bytes, the length of U+FFFD.
// Change both together, or underlines and character extents land on wrong bytes.
int Utf8Length(wchar_t c) {
    uint32_t u = static_cast<uint32_t>(c);
    if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) u = 0xFFFD;
    return u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
}

std::string ToUtf8(const wchar_t* text, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = static_cast<uint32_t>(text[i]);
        if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) u = 0xFFFD;
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            // Six bits go into each trailing byte, highest first: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

LineBreaks AnalyseBreaks(const std::string& utf8) {
    LineBreaks out;
    const glong chars = g_utf8_strlen(utf8.data(), static_cast<gssize>(utf8.size()));
    // Pango wants one entry more than there are characters, for the position after the last; empty
    // text still gets one.
    out.attrs.resize(static_cast<size_t>(chars) + 1);
    pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1, pango_language_get_default(),
                        out.attrs.data(), static_cast<int>(out.attrs.size()));
    return out;
}

bool FamilyExists(const std::string& utf8Family) {
    Engine& e = GetEngine();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8Family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // Listing returns only families that are really there, whereas matching would always offer
    // some substitute.
    FcFontSet* listed = FcFontList(e.config, pattern, objects);
    bool found = listed && listed->nfont > 0;
    if (listed) FcFontSetDestroy(listed);
    FcObjectSetDestroy(objects);
    if (!found) {
        // A face our configuration maps explicitly counts as present: the mapping puts its
        // preferred family before the name itself.
        FcConfigSubstitute(e.config, pattern, FcMatchPattern);
        FcChar8* first = nullptr;
        // The string belongs to the pattern, so it is compared before the pattern is destroyed. If
        // the name itself is still first, no mapping applied and the family counts as absent.
        found = FcPatternGetString(pattern, FC_FAMILY, 0, &first) == FcResultMatch &&
                utf8Family != reinterpret_cast<const char*>(first);
    }
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace platform_gdi
