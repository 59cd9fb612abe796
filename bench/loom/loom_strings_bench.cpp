// String formatting and hash-map insert/lookup of the framework beside the standard library,
// measured in one run; the closing lines print framework time / standard time per pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <unordered_map>
#include <vector>

#include "SHashMap.h"
#include "TStringT.h"
#include "RatioReporter.h"

namespace {

using SW = LOOM::TStringT<wchar_t>;
// Shared by both sides of each map pair, so framework and standard containers handle the same
// number of entries.
constexpr int kKeys = 10000;

// Gives kKeys distinct names behind one common 15-character prefix, so a comparison of two names
// has to read past the prefix before it finds a difference. The largest number is 9999 * 7919 =
// 79,182,081, which still fits a 32-bit int; index 1 gives "_skin.sys.item.7919".
std::vector<std::wstring> MakeNames() {
    std::vector<std::wstring> names;
    for (int i = 0; i < kKeys; ++i) names.push_back(L"_skin.sys.item." + std::to_wstring(i * 7919));
    return names;
}

// The list is built on the first call and then lives until the program exits, so the returned
// reference stays valid and both string pairs work on the same text.
const std::vector<std::wstring>& Names() {
    static const std::vector<std::wstring> names = MakeNames();
    return names;
}

// Converts the names to the framework's string type. Callers do this before their timed loop,
// which keeps the conversion out of the insert and lookup figures.
std::vector<SW> LoomNames() {
    std::vector<SW> keys;
    for (const std::wstring& name : Names()) keys.emplace_back(name.c_str());
    return keys;
}

// Produces the same 77-character text as BM_StdFormat, ending in "(0000BEEF)". The string is
// declared outside the loop and reused by each iteration, as on the standard side.
void BM_LoomFormat(benchmark::State& state) {
    SW s;
    for (auto _ : state) {
        s.Format(L"FindChildByName2 failed: [%s] of [%s] within [%d] levels (%08X)", L"button", L"btn_login", 3,
                 0xBEEFu);
        benchmark::DoNotOptimize(static_cast<const wchar_t*>(s));
    }
}

void BM_StdFormat(benchmark::State& state) {
    std::wstring s;
    wchar_t buffer[256];
    for (auto _ : state) {
        // Standard wide formatting needs %ls for wide arguments where the framework's Format is
        // given %s. The text fits well within the 256 characters, and n is its length without the
        // terminator.
        int n = std::swprintf(buffer, 256, L"FindChildByName2 failed: [%ls] of [%ls] within [%d] levels (%08X)",
                              L"button", L"btn_login", 3, 0xBEEFu);
        // Copying into a string makes this side end with an owned string too, as Format does;
        // without it only the formatting into a stack buffer would be timed.
        s.assign(buffer, n);
        benchmark::DoNotOptimize(s.data());
    }
}

// The map is created and destroyed inside the timed loop, so the figure covers growth from empty
// and the release of the entries, not just the inserts.
void BM_LoomIntInsert(benchmark::State& state) {
    for (auto _ : state) {
        LOOM::SHashMap<UINT, int> map;
        // The product wraps modulo 2^32, and since the multiplier is odd, different indices still
        // give different keys. Index 1 gives 2654435761 and index 2 gives 1013904226, so the keys
        // are spread out rather than sequential.
        for (int i = 0; i < kKeys; ++i) map.ValueAt(static_cast<UINT>(i) * 2654435761u) = i;
        benchmark::DoNotOptimize(map.GetCount());
    }
}

void BM_StdIntInsert(benchmark::State& state) {
    for (auto _ : state) {
        std::unordered_map<UINT, int> map;
        for (int i = 0; i < kKeys; ++i) map[static_cast<UINT>(i) * 2654435761u] = i;
        benchmark::DoNotOptimize(map.size());
    }
}

void BM_LoomStringInsert(benchmark::State& state) {
    std::vector<SW> keys = LoomNames();
    for (auto _ : state) {
        LOOM::SHashMap<SW, int> map;
        for (int i = 0; i < kKeys; ++i) map.ValueAt(keys[i]) = i;
        benchmark::DoNotOptimize(map.GetCount());
    }
}

void BM_StdStringInsert(benchmark::State& state) {
    for (auto _ : state) {
        std::unordered_map<std::wstring, int> map;
        for (int i = 0; i < kKeys; ++i) map[Names()[i]] = i;
        benchmark::DoNotOptimize(map.size());
    }
}

// The map is filled before the timed loop, so only successful lookups are measured.
void BM_LoomStringLookup(benchmark::State& state) {
    std::vector<SW> keys = LoomNames();
    LOOM::SHashMap<SW, int> map;
    for (int i = 0; i < kKeys; ++i) map.ValueAt(keys[i]) = i;
    for (auto _ : state) {
        long sum = 0;
        // The result is dereferenced without a check, which holds only because every key was
        // inserted above. The sum is 49,995,000, within a 32-bit long, and handing it to
        // DoNotOptimize keeps the lookups from being dropped.
        for (int i = 0; i < kKeys; ++i) sum += map.Lookup(keys[i])->value_;
        benchmark::DoNotOptimize(sum);
    }
}

void BM_StdStringLookup(benchmark::State& state) {
    std::unordered_map<std::wstring, int> map;
    for (int i = 0; i < kKeys; ++i) map[Names()[i]] = i;
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < kKeys; ++i) sum += map.find(Names()[i])->second;
        benchmark::DoNotOptimize(sum);
    }
}

void BM_LoomIntLookup(benchmark::State& state) {
    LOOM::SHashMap<UINT, int> map;
    for (int i = 0; i < kKeys; ++i) map.ValueAt(static_cast<UINT>(i) * 2654435761u) = i;
    for (auto _ : state) {
        long sum = 0;
        // Must repeat the key formula of the filling loop exactly; a key that was never inserted
        // would leave no entry to read.
        for (int i = 0; i < kKeys; ++i) sum += map.Lookup(static_cast<UINT>(i) * 2654435761u)->value_;
        benchmark::DoNotOptimize(sum);
    }
}

void BM_StdIntLookup(benchmark::State& state) {
    std::unordered_map<UINT, int> map;
    for (int i = 0; i < kKeys; ++i) map[static_cast<UINT>(i) * 2654435761u] = i;
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < kKeys; ++i) sum += map.find(static_cast<UINT>(i) * 2654435761u)->second;
        benchmark::DoNotOptimize(sum);
    }
}

// The two halves of a pair are registered next to each other and so normally run close together in
// time.
BENCHMARK(BM_LoomFormat);
BENCHMARK(BM_StdFormat);
BENCHMARK(BM_LoomIntInsert);
BENCHMARK(BM_StdIntInsert);
BENCHMARK(BM_LoomIntLookup);
BENCHMARK(BM_StdIntLookup);
BENCHMARK(BM_LoomStringInsert);
BENCHMARK(BM_StdStringInsert);
BENCHMARK(BM_LoomStringLookup);
BENCHMARK(BM_StdStringLookup);

// Sets the framework's containers and strings against the standard library's, pair by pair.
void PrintRatios(const bench::RatioReporter& reporter) {
    // These strings must match the registered function names. A pair for which Ratio finds no
    // result, as when a filter leaves one half out, gets no line.
    const char* pairs[][2] = {
        {"BM_LoomFormat", "BM_StdFormat"},
        {"BM_LoomIntInsert", "BM_StdIntInsert"},
        {"BM_LoomIntLookup", "BM_StdIntLookup"},
        {"BM_LoomStringInsert", "BM_StdStringInsert"},
        {"BM_LoomStringLookup", "BM_StdStringLookup"},
    };
    std::printf("\nratio (framework / standard library, below 1 is faster):\n");
    for (const auto& pair : pairs) {
        double ratio = 0;
        // Skips the "BM_" prefix, so the first row is labelled "LoomFormat".
        if (reporter.Ratio(pair[0], pair[1], &ratio)) std::printf("  %-22s %6.2f\n", pair[0] + 3, ratio);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
