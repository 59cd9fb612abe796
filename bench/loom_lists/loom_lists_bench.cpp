// A tree control and a tree view whose one top-level item holds 1,000 or 100,000 children:
// expanding it, scrolling one page down and painting, then collapsing it again. The closing
// lines print the cost at both sizes and their ratio.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SApplication.h"
#include "CSTree.h"
#include "control/STreeCtrl.h"
#include "control/STreeView.h"
#include "test_container.h"
#include "LoomApp.h"
#include "RatioReporter.h"

namespace {

using namespace LOOM;

// At the adapter's row height of 20 pixels, the 400-pixel view shows 20 rows.
constexpr int kWidth = 300;
constexpr int kHeight = 400;

// The smallest adapter a tree view needs: texts in the framework's tree, each row a text.
class BenchTreeAdapter : public TObjRefImpl<ITreeAdapter> {
public:
    // Items start expanded, so a benchmark that wants a closed branch has to collapse it itself.
    // The six integers are the slots reached by index through GetItemData and SetItemData.
    struct Info {
        std::wstring text;
        bool expanded = true;
        int data[6] = {};
    };
    HSTREEITEM Add(const std::wstring& text, HSTREEITEM parent) { return tree_.InsertItem(Info{text}, parent); }
    // Each entry in the list holds one reference, given back by RemoveObserver or by the
    // destructor. Duplicates aren't filtered: an observer added twice is notified twice and must
    // be removed twice.
    void AddObserver(ITvDataSetObserver* observer) override {
        observer->AddRef();
        observers_.push_back(observer);
    }
    // Removes the first match only and ignores an observer that isn't in the list. The entry is
    // erased before its reference is released, so the list never holds a pointer to an object that
    // may be gone.
    void RemoveObserver(ITvDataSetObserver* observer) override {
        for (size_t i = 0; i < observers_.size(); ++i) {
            if (observers_[i] != observer) continue;
            observers_.erase(observers_.begin() + static_cast<long>(i));
            observer->Release();
            return;
        }
    }
    ~BenchTreeAdapter() override {
        for (auto* observer : observers_) observer->Release();
    }
    // STVI_ROOT has no node in the tree, so its slots live in root_. The index isn't checked and
    // must be 0 to 5.
    int GetItemData(HSTREEITEM item, int index) const override {
        return item == STVI_ROOT ? root_[index] : tree_.GetItemRef(item).data[index];
    }
    void SetItemData(HSTREEITEM item, int index, int value) override {
        (item == STVI_ROOT ? root_[index] : tree_.GetItemRef(item).data[index]) = value;
    }
    // The tree reports no parent for a top-level item, which is translated to STVI_ROOT here; only
    // the root itself answers 0. A walk upwards therefore passes through the root and then ends.
    HSTREEITEM GetParentItem(HSTREEITEM item) const override {
        if (item == STVI_ROOT) return 0;
        HSTREEITEM parent = tree_.GetParentItem(item);
        return parent ? parent : STVI_ROOT;
    }
    HSTREEITEM GetFirstChildItem(HSTREEITEM item) const override { return tree_.GetChildItem(item, TRUE); }
    HSTREEITEM GetLastChildItem(HSTREEITEM item) const override { return tree_.GetChildItem(item, FALSE); }
    HSTREEITEM GetPrevSiblingItem(HSTREEITEM item) const override { return tree_.GetPrevSiblingItem(item); }
    HSTREEITEM GetNextSiblingItem(HSTREEITEM item) const override { return tree_.GetNextSiblingItem(item); }
    BOOL HasChildren(HSTREEITEM item) const override { return GetFirstChildItem(item) != 0; }
    // Checks the ancestors, not the item itself, so a collapsed item still counts as visible while
    // its children don't. The cost depends on the depth and not on the number of siblings.
    BOOL IsItemVisible(HSTREEITEM item) const override {
        for (HSTREEITEM up = GetParentItem(item); up && up != STVI_ROOT; up = GetParentItem(up)) {
            if (!IsItemExpanded(up)) return FALSE;
        }
        return TRUE;
    }
    HSTREEITEM GetFirstVisibleItem() const override { return tree_.GetRootItem(); }
    HSTREEITEM GetLastVisibleItem() const override { return 0; }
    HSTREEITEM GetPrevVisibleItem(HSTREEITEM) const override { return 0; }
    // Goes down into an expanded item with children and otherwise steps past its whole subtree, so
    // a collapsed item with 100,000 children is passed in one step.
    HSTREEITEM GetNextVisibleItem(HSTREEITEM item) const override {
        if (IsItemExpanded(item) && tree_.GetChildItem(item)) return tree_.GetChildItem(item);
        return tree_.GetNextItemSkippingChildren(item);
    }
    // Any code other than expand or collapse toggles the state. A request that changes nothing
    // returns early, so observers hear of real changes only, and the new state is stored first so
    // that they already find it when they ask. The item must be a real one, since STVI_ROOT has no
    // node to look up.
    void ExpandItem(HSTREEITEM item, UINT code) override {
        bool was = tree_.GetItemRef(item).expanded;
        bool now = code == TVC_EXPAND ? true : code == TVC_COLLAPSE ? false : !was;
        if (was == now) return;
        tree_.GetItemRef(item).expanded = now;
        for (auto* observer : observers_) observer->BranchExpandChanged(item, was, now);
    }
    BOOL IsItemExpanded(HSTREEITEM item) const override { return item == STVI_ROOT || tree_.GetItemRef(item).expanded; }
    // Unlike ExpandItem, this sets the state without telling the observers.
    void SetItemExpanded(HSTREEITEM item, BOOL expanded) override { tree_.GetItemRef(item).expanded = expanded != FALSE; }
    // The row's children are created from the template only while it has none; the text is set on
    // each call, so a row used again for another item shows the right one.
    void GetView(HSTREEITEM item, SWindow* row, pugi::xml_node itemTemplate) override {
        if (row->GetChildCount() == 0) row->CreateChildrenFromXml(itemTemplate);
        if (SWindow* label = row->FindChildByName(L"label")) label->SetWindowText(tree_.GetItemRef(item).text.c_str());
    }
    int GetTemplateIndex(HSTREEITEM) const override { return 0; }
    int GetTemplateCount() const override { return 1; }
    // Fills the offered width at a fixed height of 20 pixels. The scroll distance in
    // BM_TreeViewExpandAndScroll relies on that height.
    SIZE MeasureItem(HSTREEITEM, SWindow*, const RECT* room) override { return SIZE{room->right - room->left, 20}; }
    BOOL IsWidthMatchingView() const override { return TRUE; }

private:
    CSTree<Info> tree_;
    int root_[6] = {};
    std::vector<ITvDataSetObserver*> observers_;
};

void BM_TreeViewExpandAndScroll(benchmark::State& state) {
    bench::LoomApp();
    const int children = static_cast<int>(state.range(0));
    window_test::TestContainer host(kWidth, kHeight);
    pugi::xml_document doc;
    doc.load_string(R"(<root><treeview name="tree" pos="0,0,-0,-0">
        <template><text name="label" pos="0,0,-0,-0"/></template></treeview></root>)");
    host.Root()->CreateChildrenFromXml(doc.first_child());
    host.Layout();
    auto* view = host.Root()->FindChildByName2<STreeView>(L"tree");
    auto* adapter = new BenchTreeAdapter;
    HSTREEITEM top = adapter->Add(L"All servers", STVI_ROOT);
    for (int i = 0; i < children; ++i) adapter->Add(L"server " + std::to_wstring(i), top);
    // Collapsed before the view is attached, so that the first expand in the loop is a real
    // change; ExpandItem would otherwise return early.
    adapter->SetItemExpanded(top, FALSE);
    view->SetAdapter(adapter);
    host.PaintAll();
    for (auto _ : state) {
        adapter->ExpandItem(top, TVC_EXPAND);
        // One page less one row: 380 pixels move the view down by 19 rows of 20, so the last row
        // of the first page becomes the top row of the next.
        view->SetScrollPos(TRUE, kHeight - 20, TRUE);
        host.PaintDirty();
        // Scrolling back and collapsing return the tree to its starting state, so each iteration
        // does the same work. The second paint is part of the measured time.
        view->SetScrollPos(TRUE, 0, TRUE);
        adapter->ExpandItem(top, TVC_COLLAPSE);
        host.PaintDirty();
    }
    // Read after the last collapse, so this counts the rows of the closed tree, not those of the
    // scrolled page.
    state.counters["rows"] = static_cast<double>(view->GetVisibleRows().size());
    // The view is detached before this function gives up its own reference to the adapter.
    view->SetAdapter(nullptr);
    adapter->Release();
}
BENCHMARK(BM_TreeViewExpandAndScroll)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_TreeCtrlExpandAndScroll(benchmark::State& state) {
    bench::LoomApp();
    const int children = static_cast<int>(state.range(0));
    window_test::TestContainer host(kWidth, kHeight);
    pugi::xml_document doc;
    doc.load_string(R"(<root><treectrl name="tree" pos="0,0,-0,-0"/></root>)");
    host.Root()->CreateChildrenFromXml(doc.first_child());
    host.Layout();
    auto* tree = host.Root()->FindChildByName2<STreeCtrl>(L"tree");
    HSTREEITEM top = tree->InsertItem(L"All servers");
    for (int i = 0; i < children; ++i) tree->InsertItem((L"server " + std::to_wstring(i)).c_str(), top);
    // As with the tree view, the branch starts closed so that the first expand in the loop has
    // work to do.
    tree->Expand(top, STreeCtrl::kCollapse);
    host.PaintAll();
    // Same overlap of one row as in the tree view benchmark, but the row height is asked from the
    // control instead of being fixed by an adapter.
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

// Prints nothing unless both sizes ran. The larger size goes first in the ratio, so 50 us and 150
// us give 3.0 for a hundred times the children.
void PrintRatio(const bench::RatioReporter& reporter, const char* what, const std::string& name) {
    double small = 0, large = 0, ratio = 0;
    if (!reporter.Seconds(name + "/1000", &small) || !reporter.Seconds(name + "/100000", &large) ||
        !reporter.Ratio(name + "/100000", name + "/1000", &ratio))
        return;
    std::printf("%s, expand + one page: 1,000 children %.1f us, 100,000 children %.1f us, ratio %.1f\n", what,
                small * 1e6, large * 1e6, ratio);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names must equal the registered functions' names, to which PrintRatio adds the sizes
    // given to Arg.
    PrintRatio(reporter, "tree control", "BM_TreeCtrlExpandAndScroll");
    PrintRatio(reporter, "tree view", "BM_TreeViewExpandAndScroll");
    return 0;
}
