// The list-view adapter base: observers held once with a reference, and the default answers.
#include "LvAdatperImpl.h"
#include "window_fixture.h"

namespace window_test {
namespace {

using namespace LOOM;

// Makes the reference count readable, so a test can see whether the adapter holds a reference. The
// callbacks do nothing.
class Observer : public TObjRefImpl<ILvDataSetObserver> {
public:
    void OnDataChanged() override {}
    void OnDataInvalidated() override {}
    void OnItemChanged(int) override {}
    LONG Count() const { return refCount_; }
};

// The smallest complete adapter: a fixed count and a GetView that leaves the item as it is.
// HasBlocks shows whether the observer list holds any storage.
class Adapter : public TObjRefImpl<LvAdatperImpl<ILvAdapter>> {
public:
    explicit Adapter(int count) : count_(count) {}
    int GetCount() override { return count_; }
    void GetView(int, SWindow*, pugi::xml_node) override {}
    bool HasBlocks() const { return observers_.HasBlocks(); }

private:
    int count_;
};

TEST_F(WindowTest, AdapterKeepsEachObserverOnceAndReleasesThem) {
    // The creator's references stay, so the observers outlive the adapter.
    SRefPtr<Observer> holdA, holdB;
    holdA.Attach(new Observer());
    holdB.Attach(new Observer());
    Observer& a = *holdA;
    Observer& b = *holdB;
    auto* adapter = new Adapter(3);
    adapter->AddObserver(&a);
    adapter->AddObserver(&a);
    // One reference is the creator's and one the adapter's; a second entry for the same observer
    // would make it 3.
    EXPECT_EQ(a.Count(), 2);
    adapter->RemoveObserver(&a);
    EXPECT_EQ(a.Count(), 1);
    // Removing the last observer also gives back the list's storage.
    EXPECT_FALSE(adapter->HasBlocks());
    adapter->RemoveObserver(&a);  // not there: nothing changes
    EXPECT_EQ(a.Count(), 1);
    adapter->AddObserver(&a);
    adapter->AddObserver(&b);
    EXPECT_TRUE(adapter->HasBlocks());
    EXPECT_EQ(b.Count(), 2);
    // Both observers are still registered, so this last release must drop the adapter's references
    // to them.
    adapter->Release();
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(b.Count(), 1);
}

TEST_F(WindowTest, AdapterDefaults) {
    SRefPtr<Adapter> none, negative, some;
    none.Attach(new Adapter(0));
    negative.Attach(new Adapter(-1));
    some.Attach(new Adapter(2));
    EXPECT_FALSE(none->HasItems());
    // A negative count is treated as empty, not as a non-zero number of items.
    EXPECT_FALSE(negative->HasItems());
    EXPECT_TRUE(some->HasItems());
    EXPECT_EQ(some->GetTemplateCount(), 1);
    // With a single template, each position maps to index 0.
    EXPECT_EQ(some->GetTemplateIndex(1, 4), 0);
    EXPECT_EQ(some->MapItemPosition(7), 7);
    EXPECT_EQ(some->GetItemUserData(0), 0u);
    EXPECT_TRUE(some->GetItemText(0).IsEmpty());

    TestContainer host(100, 100);
    SWindow* item = AddChild(host.Root(), L"item");
    item->GetLayoutParam()->SetExplicitSize(kLayoutHorz, SLayoutSize(40, SLayoutSize::px));
    item->GetLayoutParam()->SetExplicitSize(kLayoutVert, SLayoutSize(20, SLayoutSize::px));
    // The container has no height, so the 20 measured below can only come from the item's own
    // layout size.
    RECT container{0, 0, 100, 0};
    SIZE size = some->MeasureItem(0, item, &container);
    EXPECT_EQ(size.cx, 40);
    EXPECT_EQ(size.cy, 20);
}

}  // namespace
}  // namespace window_test
