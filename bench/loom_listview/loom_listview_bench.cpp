// Scrolling a list view by one page and painting it: one frame. Lists of 10,000 and of
// 1,000,000 products, with fixed and with measured rows; rows are recycled, so a frame should
// cost the same whatever the item count. The closing lines print the cost per frame of both.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "LvAdatperImpl.h"
#include "SApplication.h"
#include "control/SListView.h"
#include "test_container.h"
#include "LoomApp.h"
#include "RatioReporter.h"

namespace {

using namespace LOOM;

constexpr int kWidth = 370;
constexpr int kHeight = 600;

// The shape of the main window's product list: a name, a price and a buy button per row.
const char kFixedRows[] = R"(<root><listview name="lv" pos="0,0,-0,-0" dividerSize="1" colorBkgnd="#FFFFFF">
  <template itemHeight="50" colorHover="#EEEEEE" colorSelected="#00CCCC">
    <text name="name" pos="12,0,-124,-0" valign="middle" colorText="#0000FF"/>
    <text name="price" pos="-118,0,-62,-0" valign="middle" colorText="#FF0000"/>
    <button name="buy" pos="-56,10,@50,@30" colorBkgnd="#2563EB" colorText="#FFFFFF">buy</button>
  </template></listview></root>)";
const char kMeasuredRows[] = R"(<root><listview name="lv" pos="0,0,-0,-0" dividerSize="1" colorBkgnd="#FFFFFF">
  <template defHeight="50" colorHover="#EEEEEE" colorSelected="#00CCCC">
    <text name="name" pos="12,0,-124,-0" valign="middle" colorText="#0000FF"/>
    <text name="price" pos="-118,0,-62,-0" valign="middle" colorText="#FF0000"/>
    <button name="buy" pos="-56,10,@50,@30" colorBkgnd="#2563EB" colorText="#FFFFFF">buy</button>
  </template></listview></root>)";

class ProductAdapter : public LvAdatperImpl<TObjRefImpl<ILvAdapter>> {
public:
    explicit ProductAdapter(int count) : count_(count) {}
    int GetCount() override { return count_; }
    void GetView(int position, SWindow* item, pugi::xml_node itemTemplate) override {
        if (item->GetChildCount() == 0) item->LoadXml(itemTemplate);
        const std::wstring name = L"Product " + std::to_wstring(position);
        const std::wstring price = L"$" + std::to_wstring(1 + position % 97) + L".99";
        if (SWindow* text = item->FindChildByName(L"name")) text->SetWindowText(name.c_str());
        if (SWindow* text = item->FindChildByName(L"price")) text->SetWindowText(price.c_str());
    }
    // Measured rows: 50 or 70 pixels, so that the index has real work to do.
    SIZE MeasureItem(int position, SWindow*, const RECT* container) override {
        return SIZE{container->right - container->left, position % 3 == 0 ? 70 : 50};
    }

private:
    int count_;
};

// One frame per iteration: a page down (or, at the bottom, back to the top) and the repaint.
void ScrollPages(benchmark::State& state, const char* layout) {
    bench::LoomApp();
    window_test::TestContainer host(kWidth, kHeight);
    pugi::xml_document doc;
    doc.load_string(layout);
    host.Root()->CreateChildrenFromXml(doc.first_child());
    host.Layout();
    auto* view = host.Root()->FindChildByName2<SListView>(L"lv");
    SRefPtr<ProductAdapter> adapter;
    adapter.Attach(new ProductAdapter(static_cast<int>(state.range(0))));
    if (!view || !view->SetAdapter(adapter)) {
        state.SkipWithError("no list view");
        return;
    }
    host.PaintAll();
    for (auto _ : state) {
        if (!view->OnScroll(TRUE, SB_PAGEDOWN, 0)) view->OnScroll(TRUE, SB_TOP, 0);
        host.PaintAll();
    }
    state.counters["rows"] = view->GetVisibleItemCount();
}

void BM_ScrollPageFixedRows(benchmark::State& state) { ScrollPages(state, kFixedRows); }
void BM_ScrollPageMeasuredRows(benchmark::State& state) { ScrollPages(state, kMeasuredRows); }

BENCHMARK(BM_ScrollPageFixedRows)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollPageMeasuredRows)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void PrintFrames(const bench::RatioReporter& reporter, const char* what, const std::string& name) {
    double small = 0, large = 0;
    if (!reporter.Seconds(name + "/10000", &small) || !reporter.Seconds(name + "/1000000", &large) || small <= 0) return;
    std::printf("%s: cost per frame (page scroll + paint): 10,000 items %.1f us, 1,000,000 items %.1f us (%.0f%%)\n",
                what, small * 1e6, large * 1e6, 100.0 * large / small);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintFrames(reporter, "fixed rows", "BM_ScrollPageFixedRows");
    PrintFrames(reporter, "measured rows", "BM_ScrollPageMeasuredRows");
    benchmark::Shutdown();
    return 0;
}
