// Messages, input and state of the window element: visibility and enabling passed down the
// tree, hit testing, focus and capture, timers, state changes and the road of an event.
#include <platform/user_hooks.h>

#include "SHostTimerId.h"
#include "window_fixture.h"

namespace window_test {
namespace {

using namespace LOOM;

LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

TEST_F(WindowTest, HidingAndDisablingFollowTheTree) {
    TestContainer host(100, 100);
    SWindow* parent = AddChild(host.Root(), L"parent", RECT{0, 0, 50, 50});
    SWindow* shown = AddChild(parent, L"shown", RECT{0, 0, 10, 10});
    SWindow* hidden = AddChild(parent, L"hidden", RECT{10, 0, 20, 10});
    hidden->SetVisible(FALSE);
    ASSERT_FALSE(hidden->IsVisible(TRUE));

    parent->SetVisible(FALSE);
    EXPECT_FALSE(shown->IsVisible(TRUE));
    EXPECT_TRUE(shown->IsVisible(FALSE));  // its own bit is untouched
    parent->SetVisible(TRUE);
    EXPECT_TRUE(shown->IsVisible(TRUE));
    EXPECT_FALSE(hidden->IsVisible(TRUE));
    EXPECT_FALSE(hidden->IsVisible(FALSE));

    shown->SetEnabled(FALSE);
    parent->SetEnabled(FALSE);
    EXPECT_TRUE(hidden->IsDisabled(TRUE));
    EXPECT_FALSE(hidden->IsDisabled(FALSE));
    parent->SetEnabled(TRUE);
    EXPECT_FALSE(hidden->IsDisabled(TRUE));
    EXPECT_TRUE(shown->IsDisabled(TRUE));  // turned off itself, it stays off

    // A child inserted under a disabled parent starts disabled.
    parent->SetEnabled(FALSE);
    SWindow* late = AddChild(parent, L"late");
    EXPECT_TRUE(late->IsDisabled(TRUE));
}

TEST_F(WindowTest, HitTestFindsTheTopmostTakingChild) {
    TestContainer host(200, 200);
    SWindow* panel = AddChild(host.Root(), L"panel", RECT{10, 10, 110, 110});
    panel->ApplyAttribute(L"margin", L"5", TRUE);
    SWindow* below = AddChild(panel, L"below", RECT{20, 20, 80, 80});
    SWindow* above = AddChild(panel, L"above", RECT{50, 50, 100, 100});
    SWindow* glass = AddChild(panel, L"glass", RECT{60, 60, 100, 100});
    glass->ApplyAttribute(L"msgTransparent", L"1", TRUE);

    struct Case {
        POINT point;
        SWND expected;
    } cases[] = {
        {{5, 5}, host.Root()->GetHandle()},  // the root, outside every child
        {{12, 12}, panel->GetHandle()},       // the margin ring belongs to the panel
        {{30, 30}, below->GetHandle()},
        {{70, 70}, above->GetHandle()},       // later children lie on top; glass lets it through
        {{90, 30}, panel->GetHandle()},
        {{300, 300}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host.Root()->HitTestChild(c.point, FALSE), c.expected) << c.point.x << "," << c.point.y;
    }
    above->SetVisible(FALSE);
    EXPECT_EQ(host.Root()->HitTestChild(POINT{70, 70}, FALSE), below->GetHandle());
}

TEST_F(WindowTest, ClickPushesCapturesFocusesAndCommands) {
    TestContainer host(200, 200);
    SWindow* button = AddChild(host.Root(), L"button", RECT{10, 10, 60, 40});
    button->ApplyAttribute(L"focusable", L"1", TRUE);
    std::vector<int> seen;
    const int ids[] = {EventLButtonDown::EventID, EventLButtonUp::EventID, EventCmd::EventID, EventSetFocus::EventID};
    for (int id : ids) {
        Subscribe(button, id, [&seen](EventArgs* e) {
            seen.push_back(e->GetID());
            return false;
        });
    }
    button->SendSwndMessage(WM_LBUTTONDOWN, 0, Point(20, 20));
    EXPECT_TRUE(button->IsFocused());
    EXPECT_EQ(host.GetSwndCapture(), button->GetHandle());
    EXPECT_TRUE(button->GetState() & WndState_PushDown);
    button->SendSwndMessage(WM_LBUTTONUP, 0, Point(20, 20));
    EXPECT_EQ(host.GetSwndCapture(), 0u);
    EXPECT_FALSE(button->GetState() & WndState_PushDown);
    EXPECT_EQ(seen, (std::vector<int>{8100, 8107, 8108, 10000}));
    EXPECT_EQ(host.events.back(), 10000);  // nobody stopped the command: it reached the host

    // Released outside: no longer pushed, but nothing is fired; released unpressed: nothing.
    seen.clear();
    button->SendSwndMessage(WM_LBUTTONDOWN, 0, Point(20, 20));
    seen.clear();
    button->SendSwndMessage(WM_LBUTTONUP, 0, Point(150, 150));
    EXPECT_FALSE(button->GetState() & WndState_PushDown);
    button->SendSwndMessage(WM_LBUTTONUP, 0, Point(20, 20));
    EXPECT_TRUE(seen.empty());

    // A disabled window gets no capture; a hidden one gives up focus and capture.
    button->SendSwndMessage(WM_LBUTTONDOWN, 0, Point(20, 20));
    button->SetVisible(FALSE);
    EXPECT_FALSE(button->IsFocused());
    EXPECT_EQ(host.GetSwndCapture(), 0u);
    button->SetVisible(TRUE);
    button->SetEnabled(FALSE);
    EXPECT_EQ(button->SetCapture(), 0u);
    EXPECT_EQ(host.GetSwndCapture(), 0u);
}

TEST_F(WindowTest, EventsReachSubscribersNewestFirstThenOwnerThenContainer) {
    TestContainer host(100, 100);
    SWindow* owner = AddChild(host.Root(), L"owner");
    SWindow* window = AddChild(host.Root(), L"window");
    window->SetOwner(owner);
    std::vector<std::string> order;
    Subscribe(window, EventCmd::EventID, [&order](EventArgs*) { order.push_back("first"); return true; });
    Subscribe(window, EventCmd::EventID, [&order](EventArgs*) { order.push_back("second"); return true; });
    Subscribe(owner, EventCmd::EventID, [&order](EventArgs* e) {
        order.push_back("owner");
        EXPECT_EQ(e->handled_, 2);
        return false;
    });
    host.eventResult = TRUE;
    host.events.clear();
    host.eventSources.clear();
    EXPECT_TRUE(window->FireCommand());
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "owner"}));
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.eventSources[0], 0u);  // the source's id travels with the event

    // A handling subscriber that clears bubble-up keeps the event from the owner and the host.
    order.clear();
    Subscribe(window, EventCmd::EventID, [&order](EventArgs* e) {
        order.push_back("stopper");
        e->bubbleUp_ = FALSE;
        return true;
    });
    EXPECT_TRUE(window->FireCommand());
    EXPECT_EQ(order, (std::vector<std::string>{"stopper"}));
    EXPECT_EQ(host.events.size(), 1u);

    // A muted set fires nothing.
    window->GetEventSet()->SetMuted(true);
    EXPECT_FALSE(window->FireCommand());
    EXPECT_EQ(order.size(), 1u);
    window->GetEventSet()->SetMuted(false);

    // Every state change is told, also one that changes nothing; a context menu can be cancelled.
    int changes = 0;
    Subscribe(owner, EventSwndStateChanged::EventID, [&changes](EventArgs*) { return ++changes, false; });
    owner->ModifyState(0, 0);
    EXPECT_EQ(changes, 1);
    Subscribe(owner, EventCtxMenu::EventID, [](EventArgs* e) {
        static_cast<EventCtxMenu*>(e)->cancel_ = TRUE;
        return true;
    });
    EXPECT_TRUE(owner->FireContextMenu(3, 4));
}

TEST_F(WindowTest, WindowTimersRideOnTheHostWithTheEncodedId) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"swindow_timer_host";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    platform::user::useVirtualClock();
    {
        TestContainer host(100, 100, hwnd);
        SWindow* window = AddChild(host.Root(), L"timed");
        ASSERT_TRUE(window->StartTimer(5, 10));
        EXPECT_FALSE(window->StartTimer(static_cast<char>(200), 10));  // would not survive the encoding
        platform::user::advanceVirtualClock(20);
        MSG msg{};
        ASSERT_TRUE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));
        EXPECT_EQ(msg.wParam >> 24, 0x85u);
        EXPECT_EQ(msg.wParam & 0xFFFFFF, window->GetHandle() & 0xFFFFFF);
        EXPECT_EQ(HostTimerWindowId(msg.wParam), 5u);
        window->StopTimer(5);
        platform::user::advanceVirtualClock(50);
        EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));
    }
    platform::user::useRealClock();
    DestroyWindow(hwnd);
}

}  // namespace
}  // namespace window_test
