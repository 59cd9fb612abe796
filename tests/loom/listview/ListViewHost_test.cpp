// The list view in a real host window: the mouse and keys arrive as native input, rows paint
// into the host's cache, and a row's events reach the host's handler.
#include <platform/user_hooks.h>

#include <string>
#include <utility>
#include <vector>

#include "control/SListView.h"
#include "host_fixture.h"
#include "list_adapter.h"

namespace host_test {
namespace {

using namespace LOOM;
using listview_test::RowAdapter;

class ListViewHostTest : public HostTest {};

// Rows of 40 + 1 at (10, 10) in the host's client area.
int RowMiddle(int row, int scrolled = 0) { return 10 + row * 41 + 20 - scrolled; }

TEST_F(ListViewHostTest, InputReachesRowsAndRowsPaintIntoTheCache) {
    RecordingHost host(L"LAYOUT:lv_host");
    std::vector<std::pair<int, std::wstring>> fromRows;
    host.onEvent = [&](EventArgs* args) {
        if (args->GetID() == EventOfPanel::EventID) {
            EventArgs* origin = static_cast<EventOfPanel*>(args)->origin_;
            fromRows.emplace_back(origin->GetID(), origin->nameFrom_ ? origin->nameFrom_ : L"");
        }
        return FALSE;
    };
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ASSERT_NE(hwnd, nullptr);
    auto* view = host.FindChildByName2<SListView>(L"lv");
    ASSERT_NE(view, nullptr);
    SRefPtr<RowAdapter> adapter;
    adapter.Attach(new RowAdapter(50));
    const int handlers = host.GetTimelineHandlerCount();
    ASSERT_TRUE(view->SetAdapter(adapter));
    // Shown rows tick with the host's timeline (animations inside rows), idle ones do not.
    EXPECT_EQ(host.GetTimelineHandlerCount(), handlers + view->GetVisibleItemCount());
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    Pump();

    MoveMouse(hwnd, 100, RowMiddle(2));
    EXPECT_EQ(CachePixel(host, 100, RowMiddle(2)), 0xFFDBEAFEu) << "row under the mouse";
    Click(hwnd, 100, RowMiddle(3));
    EXPECT_EQ(view->GetSel(), 3);
    MoveMouse(hwnd, 100, RowMiddle(0));
    EXPECT_EQ(CachePixel(host, 100, RowMiddle(3)), 0xFF2563EBu) << "selected row";
    EXPECT_EQ(CachePixel(host, 100, RowMiddle(2)), 0xFFFFFFFFu) << "the hover left row 2";

    // The buy button of row 1: its command and one from the row.
    fromRows.clear();
    Click(hwnd, 300 - 10 - 40, RowMiddle(1));
    int fromButton = 0, fromRow = 0;
    for (const auto& e : fromRows) {
        if (e.first != EventCmd::EventID) continue;
        (e.second == L"buy" ? fromButton : fromRow)++;
    }
    EXPECT_EQ(fromButton, 1);
    EXPECT_EQ(fromRow, 1);
    EXPECT_EQ(view->GetSel(), 1);

    // Keys go to the focused list; a wheel notch scrolls one line.
    Key(VK_DOWN);
    EXPECT_EQ(view->GetSel(), 2);
    POINT screen{100, 100};
    ClientToScreen(hwnd, &screen);
    platform::user::injectMouseWheel(-120, screen.x, screen.y);
    Pump();
    EXPECT_EQ(view->GetScrollPos(TRUE), 41);
    EXPECT_EQ(view->GetFirstVisibleItem(), 1);
    EXPECT_EQ(CachePixel(host, 100, RowMiddle(2, 41)), 0xFF2563EBu) << "the selected row moved up a line";
    EXPECT_EQ(CachePixel(host, 100, RowMiddle(4, 41)), 0xFFFFFFFFu);
    EXPECT_EQ(host.GetTimelineHandlerCount(), handlers + view->GetVisibleItemCount());
    ExpectCacheLooksLike(host, "lv_host.png");
    host.DestroyWindow();
    Pump();
    EXPECT_EQ(adapter->destroyed, adapter->built) << "every row went with the window";
}

}  // namespace
}  // namespace host_test
