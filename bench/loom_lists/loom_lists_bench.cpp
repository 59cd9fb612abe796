// A tree control whose one top-level item holds 1,000 or 100,000 children: expanding it,
// scrolling one page down and painting, then collapsing it again. The closing lines print
// the cost at both sizes and their ratio.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "SApplication.h"
#include "control/STreeCtrl.h"
#include "test_container.h"

namespace {

using namespace LOOM;

constexpr int kWidth = 300;
constexpr int kHeight = 400;

SApplication* App() {
    static SApplication* app = [] {
        IRenderFactory* factory = nullptr;
        CreateRenderFactoryGdi(&factory);
        auto* made = new SApplication(factory, GetModuleHandleW(nullptr));
        factory->Release();
        return made;
    }();
    return app;
}

std::map<int64_t, double> gNanosPerRound;

void BM_TreeCtrlExpandAndScroll(benchmark::State& state) {
    App();
    const int children = static_cast<int>(state.range(0));
    window_test::TestContainer host(kWidth, kHeight);
    pugi::xml_document doc;
    doc.load_string(R"(<root><treectrl name="tree" pos="0,0,-0,-0"/></root>)");
    host.Root()->CreateChildrenFromXml(doc.first_child());
    host.Layout();
    auto* tree = host.Root()->FindChildByName2<STreeCtrl>(L"tree");
    HSTREEITEM top = tree->InsertItem(L"All servers");
    for (int i = 0; i < children; ++i) tree->InsertItem((L"server " + std::to_wstring(i)).c_str(), top);
    tree->Expand(top, STreeCtrl::kCollapse);
    host.PaintAll();
    const int page = kHeight - tree->GetItemHeightPx();
    for (auto _ : state) {
        tree->Expand(top, STreeCtrl::kExpand);
        tree->SetViewOrigin(0, page);
        host.PaintDirty();
        tree->SetViewOrigin(0, 0);
        tree->Expand(top, STreeCtrl::kCollapse);
        host.PaintDirty();
    }
    state.counters["rows"] = tree->GetVisibleCount();
}
BENCHMARK(BM_TreeCtrlExpandAndScroll)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations > 0) gNanosPerRound[run.iterations == 0 ? 0 : std::stoll(run.run_name.args)] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (gNanosPerRound.count(1000) && gNanosPerRound.count(100000)) {
        double small = gNanosPerRound[1000], large = gNanosPerRound[100000];
        std::printf("tree control, expand + one page: 1,000 children %.1f us, 100,000 children %.1f us, ratio %.1f\n",
                    small, large, small > 0 ? large / small : 0.0);
    }
    return 0;
}
