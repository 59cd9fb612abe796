// A 370 x 600 host window (the main window's size) in one run:
// - the 10 ms timeline animating one element: each frame advances the clock one period, lets
//   the tick move the element and runs the paint cycle that presents it; frames per second
//   (wall time) and CPU time per frame;
// - a full repaint of the host (the whole tree into the cache, then presented) beside bare
//   cairo and pango drawing the same fills, border and texts; the closing line prints the
//   host's throughput as a share of cairo's (CPU time).
#include <windows.h>

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <platform/user_hooks.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "IRender.h"
#include "ResourceLoaders.h"
#include "SApplication.h"
#include "SHostWnd.h"
#include "RatioReporter.h"

namespace {

// The host window and both cairo surfaces take their size from these constants, so the two repaint
// figures cover the same number of pixels.
constexpr int kWidth = 370;
constexpr int kHeight = 600;

// The initialiser of the static runs once, on the first call, and later scenes share that
// application, which is kept until the process ends. The font variable has to be set before
// anything loads the fontconfig configuration, because the default configuration is read from it
// at that point. The local references to factory and provider are released only after both have
// been handed over.
LOOM::SApplication* App() {
    static LOOM::SApplication* app = [] {
        setenv("FONTCONFIG_FILE", HARLUNE_FONTS_CONF_PATH, 1);
        LOOM::IRenderFactory* factory = nullptr;
        LOOM::CreateRenderFactoryGdi(&factory);
        auto* created = new LOOM::SApplication(factory, nullptr);
        factory->Release();
        LOOM::IResProvider* provider = nullptr;
        LOOM::CreateResProviderOfType(0, &provider);
        provider->Init(0, 0);
        created->AddResProvider(provider, L"uidef:xml_host_test");
        provider->Release();
        return created;
    }();
    return app;
}

// Handles what is queued and returns once the queue is empty instead of waiting for more, so a
// benchmark can run the pending work and go on.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Moves one window across the host on every tick, as a spinner or a sliding banner would.
class Slider : public LOOM::ITimelineHandler {
public:
    // The window is borrowed, not owned, and must outlive the slider.
    explicit Slider(LOOM::SWindow* window) : window_(window) {}
    void OnTimelineTick() override {
        // The offset stays within 0 to 199 and changes on each tick: after 198 comes 201 % 200 =
        // 1. The left edge thus runs from 24 to 223 and the right edge from 124 to 323, inside the
        // 370-pixel host, so no frame is cheaper because the window stood still or was cut off.
        offset_ = (offset_ + 3) % 200;
        RECT rc{24 + offset_, 240, 124 + offset_, 300};
        window_->Move(&rc);
    }

private:
    LOOM::SWindow* window_;
    int offset_ = 0;
};

struct HostScene {
    LOOM::SHostWnd host{L"LAYOUT:host_main"};
    HWND hwnd = nullptr;

    HostScene() {
        App();
        // Switched on before the window is created, so that time moves for it only when a
        // benchmark advances the clock.
        platform::user::useVirtualClock(0);
        hwnd = host.Create(nullptr, 100, 100, kWidth, kHeight);
        // Showing, painting and emptying the queue here keeps the start-up work out of the first
        // timed iteration.
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
        Pump();
    }
    // The queue is emptied after the window is destroyed to deal with messages the destruction
    // left behind, and only then does the real clock return.
    ~HostScene() {
        host.DestroyWindow();
        Pump();
        platform::user::useRealClock();
    }
};

void BM_TimelineFrame(benchmark::State& state) {
    HostScene scene;
    Slider slider(scene.host.FindChildByName(L"connect"));
    // The host is given a pointer to a local object, so the handler has to be removed again before
    // this function returns.
    scene.host.AddTimelineHandler(&slider);
    for (auto _ : state) {
        // Advancing by exactly one period makes one tick due per iteration, which is why the
        // iteration count can stand for the number of frames below.
        platform::user::advanceVirtualClock(LOOM::SHostWnd::kTimelinePeriodMs);
        Pump();  // the tick, then the paint cycle it asked for
    }
    scene.host.RemoveTimelineHandler(&slider);
    // A rate counter is divided by the elapsed time, and UseRealTime in the registration makes
    // that wall time: 1,000 iterations in half a second show as 2,000 frames per second.
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TimelineFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HostFullRepaint(benchmark::State& state) {
    HostScene scene;
    for (auto _ : state) {
        RECT all{0, 0, kWidth, kHeight};
        // UpdateWindow paints at once but does nothing while no area is invalid, so the whole
        // client area has to be invalidated in each iteration.
        scene.host.InvalidateArea(&all);
        UpdateWindow(scene.hwnd);
    }
}
BENCHMARK(BM_HostFullRepaint)->Unit(benchmark::kMicrosecond);

// The host's layout drawn with cairo and pango directly.
struct CairoScene {
    // The first surface plays the part of the host's cache and the second that of the window, so
    // that presenting costs a full copy here too.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    PangoFontMap* fontMap;
    PangoContext* context;

    CairoScene() {
        // Loads the same font configuration file that App names in the environment, but into a
        // configuration of its own, so both sides choose from the same fonts.
        FcConfig* config = FcConfigCreate();
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(HARLUNE_FONTS_CONF_PATH), FcTrue);
        FcConfigBuildFonts(config);
        // The FreeType kind is requested explicitly because the cast on the next line is valid
        // only for a font map based on fontconfig.
        fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
        context = pango_font_map_create_context(fontMap);
    }
    ~CairoScene() {
        g_object_unref(context);
        g_object_unref(fontMap);
        cairo_surface_destroy(screen);
        cairo_surface_destroy(surface);
    }

    // Takes the colour as 0xRRGGBB and the rectangle as two corners, which cairo needs as origin
    // and size. 0x27408B becomes 39, 64 and 139, each divided by 255.
    static void Fill(cairo_t* cr, uint32_t rgb, double x0, double y0, double x1, double y1) {
        cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_fill(cr);
    }

    void Text(cairo_t* cr, const char* text, uint32_t rgb, int size, bool bold, double x0, double y0, double x1,
              double y1, bool centre) {
        PangoFontDescription* font = pango_font_description_from_string("Noto Sans");
        // An absolute size counts in device units, here pixels, rather than points, and pango
        // expects it multiplied by PANGO_SCALE: 24 pixels are passed as 24 * 1024 = 24576.
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, text, -1);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        // The clip to the text's box lasts until the matching restore; without the pair it would
        // also cut everything drawn later.
        cairo_save(cr);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
        // Text is centred vertically in all cases and horizontally on request. A text 60 pixels
        // wide in the box from 24 to 346 starts at 24 + (322 - 60) / 2 = 155.
        cairo_move_to(cr, centre ? x0 + (x1 - x0 - w) / 2 : x0, y0 + (y1 - y0 - h) / 2);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
        pango_font_description_free(font);
    }

    void Paint() {
        cairo_t* cr = cairo_create(surface);
        // Wipes the previous iteration's image. The operator must go back to OVER before the
        // fills, which would otherwise erase instead of paint.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        Fill(cr, 0xF3F0EA, 0, 0, kWidth, kHeight);
        Fill(cr, 0x27408B, 0, 0, kWidth, 64);
        Text(cr, "Brimsel", 0xFFFFFF, 24, true, 20, 0, kWidth, 64, false);
        // The border is made of two fills: a dark one, then a white one inset by 2 pixels on each
        // side, which leaves a 2-pixel frame.
        Fill(cr, 0x27408B, 24, 96, kWidth - 24, 200);
        Fill(cr, 0xFFFFFF, 26, 98, kWidth - 26, 198);
        Text(cr, "Not connected", 0x202020, 16, false, 26, 98, kWidth - 26, 198, true);
        Fill(cr, 0x2E8B57, 24, 240, kWidth - 24, 300);
        Text(cr, "Connect", 0xFFFFFF, 18, true, 24, 240, kWidth - 24, 300, true);
        Fill(cr, 0xC0C0C0, 24, 320, kWidth - 24, 360);
        Text(cr, "Unavailable", 0x808080, 14, false, 24, 320, kWidth - 24, 360, true);
        Fill(cr, 0xE0DCD2, 0, kHeight - 40, kWidth, kHeight);
        Text(cr, "Version 1.0", 0x606060, 12, false, 0, kHeight - 40, kWidth, kHeight, true);
        cairo_destroy(cr);
        // Presenting: the whole image copied to the window's pixels.
        cairo_t* present = cairo_create(screen);
        cairo_set_source_surface(present, surface, 0, 0);
        // SOURCE replaces the target pixels, alpha included, so this is a plain copy without
        // blending.
        cairo_set_operator(present, CAIRO_OPERATOR_SOURCE);
        cairo_paint(present);
        cairo_destroy(present);
        // Completes any pending drawing, so that its cost falls inside the timed iteration.
        cairo_surface_flush(screen);
    }
};

void BM_CairoFullRepaint(benchmark::State& state) {
    CairoScene scene;
    for (auto _ : state) scene.Paint();
}
BENCHMARK(BM_CairoFullRepaint)->Unit(benchmark::kMicrosecond);

// Throughput is the inverse of time, so cairo's time goes first: 200 us for cairo against 400 us
// for the host gives 0.5, printed as 50%.
void PrintRatio(const bench::RatioReporter& reporter) {
    double ratio = 0;
    if (!reporter.Ratio("BM_CairoFullRepaint", "BM_HostFullRepaint", &ratio)) return;
    std::printf("\nhost full repaint throughput / cairo throughput: %.0f%% (goal: at least 50%%)\n", 100.0 * ratio);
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
