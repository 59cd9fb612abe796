// A 370 x 600 window of 200 elements, most of them text: loading it from XML, laying it out
// and painting it; and laying it out and painting it again after a language switch. Beside
// each, the same rectangles and texts painted with cairo and pango directly, in the same run;
// the closing lines print each figure's throughput as a share of cairo's (CPU time).
#include <windows.h>

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstdio>
#include <string>
#include <vector>

#include "IImgDecoder.h"
#include "SApplication.h"
#include "STranslatorMgr.h"
#include "SWindow.h"
#include "SXml.h"
#include "test_container.h"
#include "RatioReporter.h"

namespace {

using namespace LOOM;

constexpr int kWidth = 370;
constexpr int kHeight = 600;
constexpr int kRows = 20;
constexpr int kColumns = 2;
// 185 pixels wide, and rows are 30 high, so the forty cells tile the window with nothing left
// over.
constexpr int kCellWidth = kWidth / kColumns;
constexpr int kRowHeight = kHeight / kRows;

// One cell: a bordered panel with a coloured dot, a label sized by its text, a right-aligned
// value and a badge. Five elements; forty cells.
struct Cell {
    // The rectangles are in window coordinates and are used as they stand by the cairo side;
    // LayoutXml passes only the panel on and states the inner positions itself.
    RECT panel;
    RECT dot;
    RECT value;
    RECT badge;
    std::string label[2];  // in both languages
    std::string valueText;
    std::string badgeText;
};

// Builds the cells row by row. Row 3, column 1 is number 7, with its panel at {188, 92, 367, 118}:
// the 185 x 30 slot less 3 pixels at the sides and 2 at top and bottom.
std::vector<Cell> MakeCells() {
    std::vector<Cell> cells;
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            int n = row * kColumns + col;
            Cell c;
            c.panel = RECT{col * kCellWidth + 3, row * kRowHeight + 2, (col + 1) * kCellWidth - 3, (row + 1) * kRowHeight - 2};
            // One pixel further in than the 4,8,12,16 in LayoutXml, to allow for the panel's
            // border. A change to the position in one place has to be made in the other too.
            c.dot = RECT{c.panel.left + 5, c.panel.top + 9, c.panel.left + 13, c.panel.top + 17};
            c.value = RECT{c.panel.right - 97, c.panel.top + 1, c.panel.right - 45, c.panel.bottom - 1};
            c.badge = RECT{c.panel.right - 41, c.panel.top + 5, c.panel.right - 5, c.panel.bottom - 5};
            c.label[0] = "Server " + std::to_string(n);
            // The two escaped bytes are the degree sign in UTF-8.
            c.label[1] = "Serveur n\xC2\xB0 " + std::to_string(n);
            c.valueText = "10." + std::to_string(row) + "." + std::to_string(col) + ".1";
            // The product and remainder are taken before the sum, giving 20 to 199: cell 26 has
            // 182 % 180 = 2 and shows "22 ms".
            c.badgeText = std::to_string(20 + n * 7 % 180) + " ms";
            cells.push_back(c);
        }
    }
    return cells;
}

// Built on the first call and then shared, so the XML, the translations and the cairo scene all
// draw on the same texts in the same order.
const std::vector<Cell>& Cells() {
    static std::vector<Cell> cells = MakeCells();
    return cells;
}

// Writes the cells as window markup. The label is written as a key such as row_7, not as its text,
// so that the words come from the installed translator; the value and badge texts go in directly.
// The buffer is reused for each cell, and snprintf would cut off markup longer than 1023
// characters.
std::string LayoutXml() {
    std::string xml = "<LOOM><root colorBkgnd=\"#f3f0ea\">";
    char buf[1024];
    int n = 0;
    for (const Cell& c : Cells()) {
        std::snprintf(buf, sizeof buf,
                      "<window pos=\"%d,%d,%d,%d\" margin=\"1\" colorBorder=\"#9aa7c7\" colorBkgnd=\"#ffffff\">"
                      "<window pos=\"4,8,12,16\" colorBkgnd=\"#2e8b57\"/>"
                      "<window pos=\"16,0\" width=\"wrapContent\" height=\"full\" align=\"left\" colorText=\"#202020\""
                      " font=\"face:Noto Sans,size:12\">row_%d</window>"
                      "<window pos=\"-97,0,-45,-0\" align=\"right\" colorText=\"#606060\""
                      " font=\"face:Noto Sans,size:11\">%s</window>"
                      "<window pos=\"-41,4,-5,-4\" colorBkgnd=\"#27408b\" colorText=\"#ffffff\""
                      " font=\"face:Noto Sans,size:10,bold:1\">%s</window></window>",
                      static_cast<int>(c.panel.left), static_cast<int>(c.panel.top), static_cast<int>(c.panel.right),
                      static_cast<int>(c.panel.bottom), n++, c.valueText.c_str(),
                      c.badgeText.c_str());
        xml += buf;
    }
    return xml + "</root></LOOM>";
}

// Maps each row_N key to the label in one language, 0 for English and 1 for French: row_7 becomes
// "Server 7" or "Serveur n° 7". The keys match only because this loop counts the cells in the same
// order as LayoutXml does.
std::string LanguageXml(int language) {
    std::string xml = language ? "<language name=\"fr\" guid=\"{11111111-2222-3333-4444-555555555555}\">"
                               : "<language name=\"en\" guid=\"{66666666-7777-8888-9999-AAAAAAAAAAAA}\">";
    xml += "<context name=\"\">";
    int n = 0;
    for (const Cell& c : Cells()) {
        xml += "<message><source>row_" + std::to_string(n++) + "</source><translation>" + c.label[language] +
               "</translation></message>";
    }
    return xml + "</context></language>";
}

// Creates the application with its renderer and translator manager on the first call and keeps it
// until the process ends. The local references to both are released once they have been handed
// over.
SApplication* App() {
    static SApplication* app = [] {
        IRenderFactory* factory = nullptr;
        CreateRenderFactoryGdi(&factory);
        auto* made = new SApplication(factory, GetModuleHandleW(nullptr));
        factory->Release();
        ITranslatorMgr* translators = nullptr;
        CreateTranslatorMgr(&translators);
        made->SetTranslator(translators);
        translators->Release();
        return made;
    }();
    return app;
}

// Loads the language's table into a new translator and installs it. The name given to SetLanguage
// is the same as the name attribute that LanguageXml writes. Windows that already exist are not
// told; the caller has to broadcast UM_SETLANGUAGE for that.
void UseLanguage(int language) {
    ITranslatorMgr* mgr = App()->GetTranslator();
    SXmlDoc doc;
    std::string xml = LanguageXml(language);
    doc.LoadBuffer(xml.data(), xml.size());
    pugi::xml_node element = XmlChild(doc, L"language");
    ITranslator* translator = nullptr;
    mgr->CreateTranslator(&translator);
    translator->Load(&element, 1);
    mgr->SetLanguage(language ? L"fr" : L"en");
    mgr->InstallTranslator(translator);
    translator->Release();
}

// The root paints the whole background, so the bitmap needs no clearing first.
void Paint(window_test::TestContainer& host) {
    // Marking the whole window makes each call a full repaint, comparable with the cairo scene,
    // which also redraws everything.
    RECT all{0, 0, kWidth, kHeight};
    host.InvalidateArea(&all);
    host.PaintDirty();
}

void LoadTree(window_test::TestContainer& host, const std::string& xml) {
    SXmlDoc doc;
    doc.LoadBuffer(xml.data(), xml.size());
    host.Root()->CreateChildrenFromXml(XmlChild(XmlChild(doc, L"LOOM"), L"root"));
    // The XML's root element is only used as the parent of what is created, so its background
    // colour is applied to the host's own root here.
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#f3f0ea", FALSE);
    host.Layout();
}

void BM_WindowLoadLayoutPaint(benchmark::State& state) {
    // The language is installed before any tree is loaded, because the labels in the layout are
    // only keys.
    UseLanguage(0);
    window_test::TestContainer host(kWidth, kHeight);
    std::string xml = LayoutXml();
    for (auto _ : state) {
        LoadTree(host, xml);
        Paint(host);
        // Taking the tree down is not part of the figure, so it runs with the clock stopped. The
        // events the host has gathered are dropped as well, so that they do not pile up over the
        // iterations.
        state.PauseTiming();
        host.Root()->SendSwndMessage(WM_DESTROY);
        host.events.clear();
        host.eventSources.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowLoadLayoutPaint)->Unit(benchmark::kMicrosecond);

void BM_WindowRelayoutAfterLanguageSwitch(benchmark::State& state) {
    UseLanguage(0);
    window_test::TestContainer host(kWidth, kHeight);
    LoadTree(host, LayoutXml());
    Paint(host);
    int language = 0;
    for (auto _ : state) {
        // Generating, parsing and installing the translations is left out; the timed part starts
        // with telling the existing windows. The tree is loaded once, before the loop, and the
        // first timed switch is to French.
        state.PauseTiming();
        language ^= 1;
        UseLanguage(language);
        state.ResumeTiming();
        host.Root()->BroadcastMessage(UM_SETLANGUAGE);
        host.Layout();
        Paint(host);
    }
}
BENCHMARK(BM_WindowRelayoutAfterLanguageSwitch)->Unit(benchmark::kMicrosecond);

// The same picture with cairo and pango.
struct CairoScene {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    PangoFontMap* fontMap;
    PangoContext* context;
    // Indexed by the font argument of Text: 0 for labels at 12 pixels, 1 for values at 11, 2 for
    // badges at 10 in bold, the same sizes as in LayoutXml.
    PangoFontDescription* fonts[3];

    CairoScene() {
        FcConfig* config = FcConfigCreate();
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(HARLUNE_FONTS_CONF_PATH), FcTrue);
        FcConfigBuildFonts(config);
        fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        // Must come before the context is used for layouts, so that they find their fonts through
        // the bench's own configuration.
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
        context = pango_font_map_create_context(fontMap);
        const int sizes[3] = {12, 11, 10};
        for (int i = 0; i < 3; ++i) {
            fonts[i] = pango_font_description_from_string("Noto Sans");
            pango_font_description_set_absolute_size(fonts[i], sizes[i] * PANGO_SCALE);
        }
        pango_font_description_set_weight(fonts[2], PANGO_WEIGHT_BOLD);
    }
    ~CairoScene() {
        for (PangoFontDescription* f : fonts) pango_font_description_free(f);
        g_object_unref(context);
        g_object_unref(fontMap);
        cairo_surface_destroy(surface);
    }

    // Leaves its colour set as the current source, so a caller has to set the text colour after
    // filling, as Paint does.
    static void Fill(cairo_t* cr, const RECT& r, double red, double green, double blue) {
        cairo_set_source_rgb(cr, red, green, blue);
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_fill(cr);
    }

    // align: 0 left, 1 centre, 2 right; vertically centred. The rectangle's width when it is
    // measured to fit the text.
    int Text(cairo_t* cr, const std::string& text, RECT r, int font, int align, bool measure) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, fonts[font]);
        pango_layout_set_text(layout, text.c_str(), -1);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        // Stands in for the wrapContent width of the label in LayoutXml: the clip below then fits
        // the text exactly.
        if (measure) r.right = r.left + w;
        // Centring uses integer division and stays on whole pixels: text 27 wide in the 36-pixel
        // badge starts 9 / 2 = 4 pixels in.
        double x = align == 0 ? r.left : align == 1 ? r.left + (r.right - r.left - w) / 2 : r.right - w;
        cairo_save(cr);
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr);
        cairo_move_to(cr, x, r.top + (r.bottom - r.top - h) / 2);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
        return w;
    }

    void Paint(int language) {
        cairo_t* cr = cairo_create(surface);
        Fill(cr, RECT{0, 0, kWidth, kHeight}, 0xF3 / 255.0, 0xF0 / 255.0, 0xEA / 255.0);
        for (const Cell& c : Cells()) {
            // The border is the full panel in the border colour, with the white inside painted
            // over all but its outermost pixel.
            Fill(cr, c.panel, 0x9A / 255.0, 0xA7 / 255.0, 0xC7 / 255.0);
            RECT inner{c.panel.left + 1, c.panel.top + 1, c.panel.right - 1, c.panel.bottom - 1};
            Fill(cr, inner, 1, 1, 1);
            Fill(cr, c.dot, 0x2E / 255.0, 0x8B / 255.0, 0x57 / 255.0);
            cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
            // The right edge passed here does not matter, since measuring replaces it.
            Text(cr, c.label[language], RECT{inner.left + 16, inner.top, inner.right, inner.bottom}, 0, 0, true);
            cairo_set_source_rgb(cr, 0x60 / 255.0, 0x60 / 255.0, 0x60 / 255.0);
            Text(cr, c.valueText, c.value, 1, 2, false);
            Fill(cr, c.badge, 0x27 / 255.0, 0x40 / 255.0, 0x8B / 255.0);
            cairo_set_source_rgb(cr, 1, 1, 1);
            Text(cr, c.badgeText, c.badge, 2, 1, false);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
};

void BM_CairoPaint(benchmark::State& state) {
    CairoScene scene;
    for (auto _ : state) scene.Paint(0);
}
BENCHMARK(BM_CairoPaint)->Unit(benchmark::kMicrosecond);

void BM_CairoPaintOtherLanguage(benchmark::State& state) {
    CairoScene scene;
    int language = 0;
    // The language flips before it is passed on, so the texts change on each iteration and the
    // first one painted is French, as in the window's benchmark.
    for (auto _ : state) scene.Paint(language ^= 1);
}
BENCHMARK(BM_CairoPaintOtherLanguage)->Unit(benchmark::kMicrosecond);

// The names arrive with the window first but go to the reporter with cairo first, since throughput
// is the inverse of time. A benchmark left out of the run makes no line.
void PrintRatio(const bench::RatioReporter& reporter, const char* what, const char* window, const char* cairo) {
    double ratio = 0;
    if (!reporter.Ratio(cairo, window, &ratio)) return;
    std::printf("%s: window throughput / cairo throughput: %.0f%% (goal: at least 50%%)\n", what, 100.0 * ratio);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Cairo's side only paints, with no XML or window tree, so this share charges loading and
    // layout to the window alone.
    PrintRatio(reporter, "load + lay out + paint", "BM_WindowLoadLayoutPaint", "BM_CairoPaint");
    PrintRatio(reporter, "relayout after a language switch", "BM_WindowRelayoutAfterLanguageSwitch",
               "BM_CairoPaintOtherLanguage");
    benchmark::Shutdown();
    return 0;
}
