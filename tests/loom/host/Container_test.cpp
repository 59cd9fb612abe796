// The container's routing of native input to the tree: disabled windows, capture, hover and
// the non-client twin messages, the timeline, the drawing order and the drop target.
#include <oleidl.h>
#include <platform/user_hooks.h>

#include <vector>

#include "host_fixture.h"

using namespace LOOM;

namespace host_test {
namespace {

// Records the messages it gets.
class LogWindow : public SWindow {
public:
    // Messages in order of arrival. Tests clear the list to count only what follows.
    std::vector<UINT> messages;
    // Only left and top are used. Left at zero, no point inside the window is non-client.
    RECT nonClientMargin{};

    // The client area is the window rectangle less the left and top margins. With margins of 10 on
    // a window at (10, 10), it starts at (20, 20): (12, 12) is border and (50, 50) is client. A
    // point outside the window also counts as non-client.
    BOOL IsNonClientPoint(POINT pt) const override {
        RECT client = GetWindowRect();
        client.left += nonClientMargin.left;
        client.top += nonClientMargin.top;
        return !PtInRect(&client, pt);
    }

protected:
    // The message is logged before the base class sees it, so it is counted whether or not the
    // base handles it.
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        messages.push_back(message);
        return SWindow::HandleSwndMessage(message, wParam, lParam, result);
    }
};

class Ticker : public ITimelineHandler {
public:
    void OnTimelineTick() override {
        ++ticks;
        // The count goes up before the callback runs, so a ticker that removes itself here has
        // still counted this tick.
        if (onTick) onTick();
    }
    int ticks = 0;
    std::function<void()> onTick;
};

class ContainerTest : public HostTest {
protected:
    // The host has no layout, so its only children are A, over x 10 to 109, and B, over x 150 to
    // 249. The window is not shown here; tests that depend on the timeline show it themselves.
    void SetUp() override {
        HostTest::SetUp();
        hwnd_ = host_.Create(nullptr, 0x02010000, 0, 0, 0, 300, 300);
        ASSERT_NE(hwnd_, nullptr);
        a_ = Add(RECT{10, 10, 110, 110});
        b_ = Add(RECT{150, 10, 250, 110});
    }
    // The host window goes first, while what the base fixture set up is still there.
    void TearDown() override {
        host_.DestroyWindow();
        HostTest::TearDown();
    }
    LogWindow* Add(RECT rc) {
        auto* w = new LogWindow();
        host_.InsertChild(w);
        w->Move(&rc);
        return w;  // the parent keeps the creation reference
    }
    static int Count(const LogWindow* w, UINT message) {
        int n = 0;
        for (UINT m : w->messages) n += m == message;
        return n;
    }

    RecordingHost host_{nullptr};
    HWND hwnd_ = nullptr;
    LogWindow* a_ = nullptr;
    LogWindow* b_ = nullptr;
};

// DoFrameEvent routes the event before it returns, so the result can be checked without pumping.
// The point is inside A, and with A disabled the press stays unhandled.
TEST_F(ContainerTest, DisabledWindowGetsNoButton) {
    a_->SetEnabled(FALSE);
    host_.DoFrameEvent(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    EXPECT_FALSE(host_.IsMsgHandled());
    EXPECT_EQ(Count(a_, WM_LBUTTONDOWN), 0);
}

// Under capture the target stays A, but hover still follows the pointer: A is told once when the
// pointer leaves its rectangle and once when it returns, however many moves lie between.
TEST_F(ContainerTest, CaptureGetsEverythingWithOneLeaveAndOneHover) {
    host_.DoFrameEvent(WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
    ASSERT_EQ(host_.GetHoverSwnd(), a_->GetHandle());
    host_.SetSwndCapture(a_->GetHandle());
    // This drops the hover and move messages from the entry above, so the counts below cover only
    // the time under capture.
    a_->messages.clear();
    b_->messages.clear();
    host_.DoFrameEvent(WM_MOUSEMOVE, 0, MAKELPARAM(200, 50));
    host_.DoFrameEvent(WM_MOUSEMOVE, 0, MAKELPARAM(210, 60));
    host_.DoFrameEvent(WM_LBUTTONUP, 0, MAKELPARAM(210, 60));
    EXPECT_EQ(Count(a_, WM_MOUSEMOVE), 2) << "moves outside still reach the capture";
    EXPECT_EQ(Count(a_, WM_MOUSELEAVE), 1);
    EXPECT_EQ(Count(a_, WM_LBUTTONUP), 1);
    EXPECT_TRUE(b_->messages.empty());
    host_.DoFrameEvent(WM_MOUSEMOVE, 0, MAKELPARAM(60, 60));
    EXPECT_EQ(Count(a_, WM_MOUSEHOVER), 1);
    host_.ReleaseSwndCapture();
}

// The twins replace the plain messages while IsNonClientPoint says the pointer is on the border.
// Going from border to client area sends a non-client leave even though the pointer is still over
// the same window.
TEST_F(ContainerTest, NonClientAreaGetsTheNonClientTwins) {
    a_->nonClientMargin = RECT{10, 10, 0, 0};
    host_.DoFrameEvent(WM_MOUSEMOVE, 0, MAKELPARAM(12, 12));  // enters through the border
    EXPECT_EQ(Count(a_, WM_NCMOUSEHOVER), 1);
    EXPECT_EQ(Count(a_, WM_NCMOUSEMOVE), 1);
    host_.DoFrameEvent(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 12));
    EXPECT_EQ(Count(a_, WM_NCLBUTTONDOWN), 1);
    host_.DoFrameEvent(WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));  // into the client area
    EXPECT_EQ(Count(a_, WM_NCMOUSELEAVE), 1);
    EXPECT_EQ(Count(a_, WM_MOUSEMOVE), 1);
}

// The tickers are locals and host_ outlives them, so each must be off the list before the test
// returns. The first removes itself during its tick and the second is removed at the end.
TEST_F(ContainerTest, TimelineTicksEveryTenMillisecondsWhileVisible) {
    Ticker first, second;
    ASSERT_TRUE(host_.AddTimelineHandler(&first));
    EXPECT_FALSE(host_.AddTimelineHandler(&first)) << "a handler is listed once";
    ASSERT_TRUE(host_.AddTimelineHandler(&second));
    ShowWindow(hwnd_, SW_SHOW);
    // A handler that leaves while ticking does not disturb the others.
    first.onTick = [&] { host_.RemoveTimelineHandler(&first); };
    Advance(100);
    EXPECT_EQ(first.ticks, 1);
    // 100 ms at one tick every 10 ms is about ten; the range allows for one more or less at the
    // ends.
    EXPECT_GE(second.ticks, 9);
    EXPECT_LE(second.ticks, 11);

    // Hiding the root pauses the ticks but keeps the handler listed, which is why the first
    // removal below still succeeds.
    host_.SetVisible(FALSE);
    const int before = second.ticks;
    Advance(50);
    EXPECT_EQ(second.ticks, before) << "no ticks while the root is hidden";
    host_.SetVisible(TRUE);
    EXPECT_TRUE(host_.RemoveTimelineHandler(&second));
    EXPECT_FALSE(host_.RemoveTimelineHandler(&second));
}

// The ticks keep their pace but come five at a wake-up (every 50 ms), so an animation that
// invalidates on each is painted once for the five; a minimised host's timer does not run.
TEST_F(ContainerTest, TimelineTicksComeFiveAWakeUpAndNotWhileMinimised) {
    Ticker ticker;
    std::vector<int> perWakeUp;
    ASSERT_TRUE(host_.AddTimelineHandler(&ticker));
    ShowWindow(hwnd_, SW_SHOW);
    Pump();
    // The clock moves in ten steps of 10 ms. The wake-ups fall at 50 and 100 ms, so the fifth and
    // tenth steps bring five ticks each and the others none.
    for (int i = 0; i < 10; ++i) {
        const int before = ticker.ticks;
        Advance(10, 10);
        perWakeUp.push_back(ticker.ticks - before);
    }
    EXPECT_EQ(perWakeUp, (std::vector<int>{0, 0, 0, 0, 5, 0, 0, 0, 0, 5}));

    ShowWindow(hwnd_, SW_MINIMIZE);
    Pump();
    const int before = ticker.ticks;
    Advance(100);
    EXPECT_EQ(ticker.ticks, before);
    // The clock is moved without dispatching anything, so a due WM_TIMER would still be waiting
    // for the peek below to find.
    platform::user::advanceVirtualClock(50);  // a running timer would be due now
    MSG timer{};
    EXPECT_FALSE(PeekMessageW(&timer, hwnd_, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << "the timer still wakes the thread";
    ShowWindow(hwnd_, SW_RESTORE);
    Pump();
    Advance(50);
    // Exactly five ticks for the 50 ms since the restore: the time spent minimised is not made up.
    EXPECT_EQ(ticker.ticks, before + 5);
    EXPECT_TRUE(host_.RemoveTimelineHandler(&ticker));
}

// A parent is numbered before its children, and a child before its parent's next sibling, so inner
// comes between A and B.
TEST_F(ContainerTest, DrawingOrderIsPreOrder) {
    auto* inner = new LogWindow();
    a_->InsertChild(inner);
    host_.InvalidateWndTreeZorder();
    host_.BuildWndTreeZorder();
    EXPECT_EQ(host_.GetZOrder(), 0);
    EXPECT_EQ(a_->GetZOrder(), 1);
    EXPECT_EQ(inner->GetZOrder(), 2);
    EXPECT_EQ(b_->GetZOrder(), 3);
    // 42 is a number the walk would never assign here. It survives because BuildWndTreeZorder does
    // nothing until the order is invalidated again.
    inner->SetZOrder(42);
    host_.BuildWndTreeZorder();
    EXPECT_EQ(inner->GetZOrder(), 42) << "nothing renumbers while the order is current";
}

// Each drag call adds its letter to the log and leaves the effect alone, so a changed effect comes
// from the dispatcher. The object lives on the test's stack: Release only counts down and deletes
// nothing.
class RecordingDropTarget : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override { return log.push_back('E'), S_OK; }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return log.push_back('O'), S_OK; }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return log.push_back('L'), S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return log.push_back('D'), S_OK; }
    std::string log;
    // Starts at 1 for the test's own hold on the object.
    ULONG refs = 1;
};

// Registering takes one reference and revoking gives it back; the refused second registration
// takes none.
TEST_F(ContainerTest, DropTargetFollowsTheWindowUnderTheDrag) {
    RecordingDropTarget target;
    ASSERT_TRUE(host_.RegisterDragDrop(a_->GetHandle(), &target));
    EXPECT_FALSE(host_.RegisterDragDrop(a_->GetHandle(), &target)) << "one target per window";
    EXPECT_EQ(target.refs, 2u);
    // IDropTarget receives screen coordinates, so the client points are converted first.
    POINT overA{50, 50}, overB{200, 50};
    ClientToScreen(hwnd_, &overA);
    ClientToScreen(hwnd_, &overB);
    IDropTarget& dispatcher = host_.GetDropTarget();
    DWORD effect = DROPEFFECT_COPY;
    dispatcher.DragEnter(nullptr, 0, POINTL{overA.x, overA.y}, &effect);
    dispatcher.DragOver(0, POINTL{overA.x, overA.y}, &effect);
    // Moving from A to B sends A its DragLeave. B has no target, so the dispatcher sets the effect
    // to none itself.
    dispatcher.DragOver(0, POINTL{overB.x, overB.y}, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << "nobody over B takes it";
    dispatcher.Drop(nullptr, 0, POINTL{overB.x, overB.y}, &effect);
    EXPECT_EQ(target.log, "EOL") << "dropping on B calls no target";

    // Leaving the host tells the window under the drag, and the next drag enters it anew.
    target.log.clear();
    dispatcher.DragEnter(nullptr, 0, POINTL{overA.x, overA.y}, &effect);
    dispatcher.DragLeave();
    dispatcher.DragEnter(nullptr, 0, POINTL{overA.x, overA.y}, &effect);
    EXPECT_EQ(target.log, "ELE");

    // The pointer starts out non-null, so the null after the refused query shows that
    // QueryInterface cleared it.
    void* out = &target;
    EXPECT_EQ(dispatcher.QueryInterface(IID_IDropTarget, &out), S_OK);
    EXPECT_EQ(out, &dispatcher);
    const IID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(dispatcher.QueryInterface(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(host_.RevokeDragDrop(a_->GetHandle()));
    EXPECT_EQ(target.refs, 1u);
}

}  // namespace
}  // namespace host_test
