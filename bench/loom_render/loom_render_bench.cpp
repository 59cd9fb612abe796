// A typical skin paint (background fill, nine-part images, text) on a 370 x 600 bitmap through
// the GDI render target, beside the same operations painted with cairo and pango directly, in
// one run; the closing line prints the render target's throughput as a share of cairo's (CPU
// time, so that other work on the machine does not tilt it).
#include <windows.h>

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstdio>
#include <string>
#include <vector>

#include "IImgDecoder.h"
#include "IRender.h"
#include "RatioReporter.h"

namespace {

constexpr int kWidth = 370;
constexpr int kHeight = 600;
constexpr int kSkin = 30;
// Cell9 and DrawBitmapNinePart both cut the 30-pixel skin with this margin: 8 pixels kept at each
// edge and a 14-pixel middle that stretches.
constexpr int kMargin = 8;

// A null label marks a cell that gets its image but no text, such as the large panel.
struct Cell {
    RECT dest;
    const char* label;
};

// The window: a title, a panel, four labelled fields and a button.
const Cell kCells[] = {
    {{10, 60, 360, 460}, nullptr},
    {{30, 90, 340, 130}, "E-mail address"},
    {{30, 150, 340, 190}, "Password"},
    {{30, 210, 340, 250}, "Account id"},
    {{30, 270, 340, 310}, "Remember me on this computer"},
    {{30, 380, 340, 430}, "Sign in"},
};
const char* kTitle = "Brimsel - Sign in";

// Both scenes get their skin from here, so they paint identical pixels. The two outer pixels on
// each side are opaque; the inside has 0xF0 in its top byte instead of 0xFF, so painting it means
// blending, not just copying.
std::vector<uint32_t> SkinPixels() {
    std::vector<uint32_t> px(kSkin * kSkin);
    for (int y = 0; y < kSkin; ++y) {
        for (int x = 0; x < kSkin; ++x) {
            bool border = x < 2 || y < 2 || x >= kSkin - 2 || y >= kSkin - 2;
            px[y * kSkin + x] = border ? 0xFF3050A0u : 0xF0E8ECF4u;
        }
    }
    return px;
}

// Widens each char on its own, which is right only for ASCII. The title and the labels are ASCII;
// text in UTF-8 would need a real conversion.
std::wstring Wide(const char* s) { return std::wstring(s, s + std::char_traits<char>::length(s)); }

// The render target side.
struct TargetScene {
    LOOM::IRenderFactory* factory = nullptr;
    LOOM::IRenderTarget* target = nullptr;
    LOOM::IBitmap* skin = nullptr;
    LOOM::IFont* font = nullptr;

    TargetScene() {
        LOOM::CreateRenderFactoryGdi(&factory);
        factory->CreateRenderTarget(&target, kWidth, kHeight);
        factory->CreateBitmap(&skin);
        std::vector<uint32_t> px = SkinPixels();
        skin->Create(kSkin, kSkin, px.data());
        LOGFONTW lf{};
        // A negative height asks GDI for a character height of 15 pixels, not a cell height, which
        // corresponds to the absolute size of 15 set in CairoScene.
        lf.lfHeight = -15;
        wcscpy(lf.lfFaceName, L"Helvetica");
        factory->CreateFont(&font, &lf);
        // The font is selected once here and Paint relies on it staying selected, so selecting is
        // not part of the timed work.
        target->SelectObject(font, nullptr);
    }
    // The font, skin and target go before the factory that made them.
    ~TargetScene() {
        font->Release();
        skin->Release();
        target->Release();
        factory->Release();
    }

    void Paint() {
        RECT all{0, 0, kWidth, kHeight};
        // The colour has red in its lowest byte: 0xFFF7F3EF is red EF, green F3, blue F7, the same
        // background that CairoScene::Paint sets.
        target->FillSolidRect(&all, 0xFFF7F3EF);
        RECT src{0, 0, kSkin, kSkin}, margins{kMargin, kMargin, kMargin, kMargin};
        target->SetTextColor(0xFF202020);
        RECT title{10, 10, 360, 50};
        std::wstring t = Wide(kTitle);
        target->DrawText(t.c_str(), static_cast<int>(t.size()), &title, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        for (const Cell& c : kCells) {
            // The cell table is const, so the calls below get a copy of the rectangle.
            RECT d = c.dest;
            target->DrawBitmapNinePart(&d, skin, &src, &margins, LOOM::EM_STRETCH, 255);
            if (!c.label) continue;
            std::wstring label = Wide(c.label);
            target->DrawText(label.c_str(), static_cast<int>(label.size()), &d,
                             DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
        }
    }
};

// The same with cairo and pango.
struct CairoScene {
    cairo_surface_t* surface;
    cairo_surface_t* skin;
    // The skin surface draws straight from this memory without copying it. The vector must
    // therefore keep its buffer for as long as the surface exists; the destructor body destroys
    // the surface before members are torn down.
    std::vector<uint32_t> skinPixels = SkinPixels();
    PangoFontMap* fontMap;
    PangoContext* context;
    PangoFontDescription* font;

    CairoScene() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        skin = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(skinPixels.data()),
                                                   CAIRO_FORMAT_ARGB32, kSkin, kSkin, kSkin * 4);
        // Pango gets a font configuration of its own, loaded from the bench's file, so the fonts
        // it finds come from that file and not from the machine's default configuration. It has to
        // be set on the map before the context and layouts look fonts up.
        FcConfig* config = FcConfigCreate();
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(HARLUNE_FONTS_CONF_PATH), FcTrue);
        FcConfigBuildFonts(config);
        fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
        context = pango_font_map_create_context(fontMap);
        font = pango_font_description_from_string("Helvetica");
        // An absolute size is in device units scaled by PANGO_SCALE, so this is 15 pixels whatever
        // the resolution.
        pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
    }
    ~CairoScene() {
        pango_font_description_free(font);
        g_object_unref(context);
        g_object_unref(fontMap);
        cairo_surface_destroy(skin);
        cairo_surface_destroy(surface);
    }

    // Lays the text out afresh on each call, then centres it vertically, and horizontally if
    // asked. The offsets use integer division and land on whole pixels: text 101 wide in a field
    // from 30 to 340 starts at 30 + 209 / 2 = 134.
    void Text(cairo_t* cr, const char* text, const RECT& r, bool centre) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, text, -1);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        double x = centre ? r.left + (r.right - r.left - w) / 2 : r.left;
        // The save and restore pair keeps this clip from limiting whatever is drawn next.
        cairo_save(cr);
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr);
        cairo_move_to(cr, x, r.top + (r.bottom - r.top - h) / 2);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
    }

    // Draws the skin as nine separately scaled parts. For the field {30, 90, 340, 130} the columns
    // break at 30, 38, 332, 340 and the rows at 90, 98, 122, 130, so corners stay 8 x 8 while the
    // middle grows from 14 x 14 to 294 x 24. A destination must be more than 16 pixels each way,
    // or a middle part would have no size to scale to.
    void Cell9(cairo_t* cr, const RECT& d) {
        const int sx[4] = {0, kMargin, kSkin - kMargin, kSkin};
        const LONG dx[4] = {d.left, d.left + kMargin, d.right - kMargin, d.right};
        const LONG dy[4] = {d.top, d.top + kMargin, d.bottom - kMargin, d.bottom};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                double w = dx[col + 1] - dx[col], h = dy[row + 1] - dy[row];
                // One table of source breaks serves both axes because the skin is square and its
                // margins are equal.
                double sw = sx[col + 1] - sx[col], sh = sx[row + 1] - sx[row];
                cairo_save(cr);
                cairo_rectangle(cr, dx[col], dy[row], w, h);
                cairo_clip(cr);
                cairo_translate(cr, dx[col], dy[row]);
                cairo_scale(cr, w / sw, h / sh);
                // With the origin moved to the part's corner and the scale applied, the negative
                // offset brings the matching corner of the skin to that origin; the clip hides the
                // rest of the image.
                cairo_set_source_surface(cr, skin, -sx[col], -sx[row]);
                // Setting a source surface creates a new pattern, so the filter has to be chosen
                // again for each part.
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                cairo_paint(cr);
                cairo_restore(cr);
            }
        }
    }

    void Paint() {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0xEF / 255.0, 0xF3 / 255.0, 0xF7 / 255.0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
        Text(cr, kTitle, RECT{10, 10, 360, 50}, false);
        for (const Cell& c : kCells) {
            Cell9(cr, c.dest);
            if (!c.label) continue;
            cairo_set_source_rgb(cr, 0x20 / 255.0, 0x20 / 255.0, 0x20 / 255.0);
            Text(cr, c.label, c.dest, true);
        }
        cairo_destroy(cr);
        // Completes any pending drawing, so that its cost falls inside the iteration.
        cairo_surface_flush(surface);
    }
};

// The scene is built before the loop, which keeps creating the factory, bitmap and font out of the
// measured time.
void BM_RenderTargetPaint(benchmark::State& state) {
    TargetScene scene;
    for (auto _ : state) scene.Paint();
}
BENCHMARK(BM_RenderTargetPaint)->Unit(benchmark::kMicrosecond);

void BM_CairoPaint(benchmark::State& state) {
    CairoScene scene;
    for (auto _ : state) scene.Paint();
}
BENCHMARK(BM_CairoPaint)->Unit(benchmark::kMicrosecond);

// Throughput is the inverse of time, which is why cairo is named first: 200 us for cairo against
// 400 us for the render target means 50%. Nothing is printed when the reporter has no ratio to
// give.
void PrintRatio(const bench::RatioReporter& reporter) {
    double ratio = 0;
    if (!reporter.Ratio("BM_CairoPaint", "BM_RenderTargetPaint", &ratio)) return;
    std::printf("\nrender target throughput / cairo throughput: %.0f%% (goal: at least 50%%)\n", 100.0 * ratio);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter);
    benchmark::Shutdown();
    return 0;
}
