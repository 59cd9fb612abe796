// What the numbered item views (list view, tile view) have in common, run against each: Escape
// and Return go to the owner as they came, and the window's end lets go of the adapter and of
// every row.
#include <utility>
#include <vector>

#include "control/SIndexedItemView.h"
#include "control/SListView.h"
#include "control/STileView.h"
#include "control_fixture.h"
#include "list_adapter.h"

namespace listview_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

class ItemViewsTest : public control_test::ControlTest {};

// One row of the table that each test loops over. `attach` is a function pointer because
// SetAdapter is called on the concrete view class, so a new kind of view needs its XML and a
// lambda that casts to its class.
struct ViewKind {
    const char* name;
    const char* xml;
    BOOL (*attach)(SWindow* view, ILvAdapter* adapter);
};

const ViewKind kViews[] = {
    {"listview", R"(<root><listview name="v" pos="0,0,-0,-0"><template itemHeight="40"><text name="label"/></template></listview></root>)",
     [](SWindow* view, ILvAdapter* adapter) { return static_cast<SListView*>(view)->SetAdapter(adapter); }},
    {"tileview",
     R"(<root><tileview name="v" pos="0,0,-0,-0"><template itemWidth="60" itemHeight="40"><text name="label"/></template></tileview></root>)",
     [](SWindow* view, ILvAdapter* adapter) { return static_cast<STileView*>(view)->SetAdapter(adapter); }},
};

// An owner window that notes key messages before handling them as usual. Both parameters are kept,
// so a changed lParam shows as well as a missing key.
class KeyRecorder : public SWindow {
public:
    std::vector<std::pair<WPARAM, LPARAM>> keys;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == WM_KEYDOWN) keys.emplace_back(wParam, lParam);
        return SWindow::HandleSwndMessage(message, wParam, lParam, result);
    }
};

// Loads one kind of view and gives it 100 items. If the window is missing or of the wrong type,
// `view` stays null and `attached` FALSE, so tests must assert both before going on.
struct Rig {
    explicit Rig(const ViewKind& kind) {
        adapter.Attach(new RowAdapter(100));
        control_test::ControlTest::Load(host, kind.xml);
        window = host.Root()->FindChildByName(L"v");
        view = dynamic_cast<SIndexedItemView*>(window);
        if (view) attached = kind.attach(window, adapter);
    }

    TestContainer host{200, 200};
    SRefPtr<RowAdapter> adapter;
    SWindow* window = nullptr;
    SIndexedItemView* view = nullptr;
    BOOL attached = FALSE;
};

TEST_F(ItemViewsTest, EscapeAndReturnGoToTheOwnerAsTheyCame) {
    for (const ViewKind& kind : kViews) {
        SCOPED_TRACE(kind.name);
        Rig rig(kind);
        ASSERT_NE(rig.view, nullptr);
        ASSERT_TRUE(rig.attached);
        auto* owner = new KeyRecorder;
        // The owner is put into the same window tree before the view is told about it.
        rig.host.Root()->InsertChild(owner);
        rig.view->SetOwner(owner);
        // Gives the arrow key a known item to move away from.
        rig.view->SelectItem(1);

        // Not zero, so a view that made up a fresh message for the owner instead of passing this
        // one on would fail the comparison.
        const LPARAM repeat = 0x001C0001;
        rig.view->SendSwndMessage(WM_KEYDOWN, VK_ESCAPE, repeat);
        rig.view->SendSwndMessage(WM_KEYDOWN, VK_RETURN, repeat);
        rig.view->SendSwndMessage(WM_KEYDOWN, VK_DOWN, repeat);
        // Comparing the whole list checks the order, the lParam and that each key came once. The
        // arrow must be absent.
        const std::vector<std::pair<WPARAM, LPARAM>> expected{{VK_ESCAPE, repeat}, {VK_RETURN, repeat}};
        EXPECT_EQ(owner->keys, expected) << "the arrow stays with the view";
        // Only a change is checked, because how far an arrow moves depends on the kind of view: a
        // list goes to the next row, while a tile view may jump by a line of several tiles.
        EXPECT_NE(rig.view->GetSel(), 1) << "the arrow moved the selection";
    }
}

TEST_F(ItemViewsTest, TheWindowsEndLetsGoOfTheAdapterAndEveryRow) {
    for (const ViewKind& kind : kViews) {
        SCOPED_TRACE(kind.name);
        Rig rig(kind);
        ASSERT_NE(rig.view, nullptr);
        ASSERT_TRUE(rig.attached);
        rig.view->OnScroll(TRUE, SB_PAGEDOWN, 0);  // some rows wait in the recycle list
        ASSERT_EQ(rig.adapter->ObserverCount(), 1);
        // Makes sure the scroll did its part: more panels were built than are shown, so the later
        // count also covers panels that are out of view.
        ASSERT_GT(rig.adapter->built, rig.view->GetVisibleItemCount());

        // Held past the window's end: the destroy message lets go, not the object's destructor.
        SRefPtr<SWindow> hold(rig.window);
        // `hold` keeps the object alive across this call, so whatever has been released by the
        // next lines was released by the window's destruction.
        rig.window->DestroySelf();
        EXPECT_EQ(rig.adapter->ObserverCount(), 0);
        EXPECT_EQ(rig.adapter->destroyed, rig.adapter->built) << "shown and recycled rows alike";
        // With no observer left this must do nothing. A view still registered would be called here
        // after its window has ended.
        rig.adapter->NotifyChanged();  // reaches no view
    }
}

}  // namespace
}  // namespace listview_test
