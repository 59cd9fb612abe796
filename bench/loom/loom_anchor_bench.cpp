// The anchor layout's resolver on 50 to 500 siblings: independent ones (one pass), a chain
// that follows z-order (each after the previous sibling: one pass) and a chain against it
// (each before the next sibling: a pass per child, the worst case). The closing table prints
// the passes each needs and the time per pass and child, which stays flat while the cost
// grows no worse than linearly in the passes.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "AnchorResolver.h"
#include "LoomLayout.h"
#include "SRefPtr.h"

namespace {

using namespace LOOM;

enum Shape { kIndependent = 0, kForwardChain = 1, kBackwardChain = 2 };
const char* const kShapeNames[] = {"independent", "forward chain", "backward chain"};

// Children of 10 x 10 with positions of one shape.
class SiblingHost : public ILayoutHost {
public:
    SiblingHost(int count, Shape shape) {
        LoomLayout layout;
        for (int i = 0; i < count; ++i) {
            SRefPtr<ILayoutParam> p;
            p.Attach(layout.CreateLayoutParam());
            std::wstring pos;
            switch (shape) {
                case kIndependent: pos = std::to_wstring(i % 40 * 12) + L"," + std::to_wstring(i / 40 * 12); break;
                case kForwardChain: pos = L"[2,{0"; break;
                case kBackwardChain: pos = L"]-12,0"; break;
            }
            p->ApplyAttribute(L"pos", (pos + L",@10,@10").c_str(), TRUE);
            params_.push_back(p);
        }
    }

    int GetChildCount() const override { return static_cast<int>(params_.size()); }
    ILayoutParam* GetChildParam(int index) const override { return params_[index]; }
    int GetChildId(int index) const override { return index + 1; }
    int GetChildScale(int) const override { return 100; }
    SIZE MeasureChild(int, int, int) override { return SIZE{10, 10}; }
    void PlaceChild(int, const RECT&) override {}
    void GetContentArea(RECT* rect) const override { *rect = RECT{0, 0, 8000, 600}; }
    ILayoutParam* GetOwnParam() const override { return nullptr; }
    int GetScale() const override { return 100; }

private:
    std::vector<SRefPtr<ILayoutParam>> params_;
};

void BM_Resolve(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    auto shape = static_cast<Shape>(state.range(1));
    SiblingHost host(count, shape);
    int passes = 0;
    for (auto _ : state) {
        AnchorResolver resolver(host);
        benchmark::DoNotOptimize(resolver.Resolve(8000, 600));
        passes = resolver.GetPassCount();
    }
    state.counters["passes"] = passes;
    state.counters["children"] = count;
    state.counters["shape"] = shape;
}
BENCHMARK(BM_Resolve)
    ->ArgsProduct({{50, 100, 200, 500}, {kIndependent, kForwardChain, kBackwardChain}})
    ->Unit(benchmark::kMicrosecond);

class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations == 0) continue;
            Row row{static_cast<int>(run.counters.at("passes")), run.GetAdjustedCPUTime()};
            rows_[{static_cast<int>(run.counters.at("children")), static_cast<int>(run.counters.at("shape"))}] = row;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintGrowth() const {
        std::printf("\nshape            children  passes  time (us)  ns per pass and child\n");
        for (const auto& [key, row] : rows_) {
            std::printf("%-16s %8d %7d %10.1f %22.2f\n", kShapeNames[key.second], key.first, row.passes, row.us,
                        row.us * 1000.0 / (static_cast<double>(row.passes) * key.first));
        }
        std::printf("(goal: the last column stays about flat from 50 to 500 children)\n");
    }

private:
    struct Row {
        int passes;
        double us;
    };
    std::map<std::pair<int, int>, Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintGrowth();
    benchmark::Shutdown();
    return 0;
}
