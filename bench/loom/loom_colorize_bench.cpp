// Colourising a 1024 x 1024 bitmap through the image skins' path beside a bare loop that runs
// the same per-pixel arithmetic over the same pixels, in one run, for a skin-like image (few
// colours) and one whose pixels all differ. The closing lines print the skin path's
// throughput as a share of the bare loop's (goal: at least 70 %).
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "IRender.h"
#include "SColorize.h"
#include "RatioReporter.h"

namespace {

constexpr int kSide = 1024;
constexpr COLORREF kTarget = 0xFFFF6030;

// Skin-like: flat panels with a bevel; distinct: a different colour almost everywhere.
std::vector<uint32_t> MakePixels(bool distinct) {
    std::vector<uint32_t> px(static_cast<size_t>(kSide) * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint32_t p;
            if (distinct) {
                p = 0xFF000000u | static_cast<uint32_t>(x & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF) << 8 |
                    static_cast<uint32_t>((x >> 8) * 64 + (y >> 8) * 16);
            } else {
                int cell = (x / 64 + y / 64) % 4;
                bool bevel = x % 64 < 2 || y % 64 < 2;
                p = bevel ? 0xFFE0E0E0u : 0xFF305080u + static_cast<uint32_t>(cell) * 0x00101010u;
            }
            px[static_cast<size_t>(y) * kSide + x] = p;
        }
    }
    return px;
}

struct Scene {
    LOOM::IRenderFactory* factory = nullptr;
    LOOM::IBitmap* bitmap = nullptr;
    std::vector<uint32_t> source;

    explicit Scene(bool distinct) : source(MakePixels(distinct)) {
        LOOM::CreateRenderFactoryGdi(&factory);
        factory->CreateBitmap(&bitmap);
        bitmap->Create(kSide, kSide, source.data());
    }
    ~Scene() {
        bitmap->Release();
        factory->Release();
    }
    // Every iteration recolours the same pixels.
    uint32_t* Reset() {
        auto* pixels = static_cast<uint32_t*>(bitmap->GetPixelBuffer());
        std::memcpy(pixels, source.data(), source.size() * 4);
        bitmap->ReleasePixelBuffer(pixels);
        return pixels;
    }
};

void BM_ColorizeBitmap(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    for (auto _ : state) {
        scene.Reset();
        LOOM::ColorizeBitmap(scene.bitmap, kTarget);
    }
}
BENCHMARK(BM_ColorizeBitmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BareLoop(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    for (auto _ : state) {
        uint32_t* pixels = scene.Reset();
        LOOM::ColorizeTarget target(kTarget);
        for (size_t i = 0; i < scene.source.size(); ++i) pixels[i] = LOOM::ColorizePixel(pixels[i], target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RatioReporter& reporter) {
    const char* const kImages[] = {"skin-like image", "all pixels distinct"};
    for (int i = 0; i < 2; ++i) {
        const std::string arg = "/" + std::to_string(i);
        double ratio = 0;
        if (!reporter.Ratio("BM_BareLoop" + arg, "BM_ColorizeBitmap" + arg, &ratio)) continue;
        std::printf("%s: ColorizeBitmap throughput / bare loop throughput: %.0f%% (goal: at least 70%%)\n", kImages[i],
                    100.0 * ratio);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
