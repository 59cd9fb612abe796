// Window handles, the timer service and the host timer id encoding.
#include <platform/user_hooks.h>

#include <vector>

#include <gtest/gtest.h>

#include "SHostTimerId.h"
#include "SScriptTimer.h"
#include "STimer2.h"
#include "SWindowMgr.h"

namespace LOOM {
namespace {

// Stand-ins for windows: the manager only stores and hands back their addresses.
SWindow* fakeWindow(int i) {
    // Gives up to 16 distinct, stable addresses, so i must lie between 0 and 15. The pointers may
    // be compared but never dereferenced.
    static char storage[16];
    return reinterpret_cast<SWindow*>(&storage[i]);
}

struct Delivered {
    SWindow* window;
    UINT message;
    WPARAM wParam;
};
// Filled by recordMessage and cleared in SetUp, so a test sees its own deliveries only.
std::vector<Delivered> gDelivered;

// Takes the place of the real message sender and records each call. LPARAM is not kept.
LRESULT recordMessage(SWindow* window, UINT message, WPARAM wParam, LPARAM) {
    gDelivered.push_back(Delivered{window, message, wParam});
    return 0;
}

// Moving the clock only makes a timer due, and delivery happens when its message is dispatched.
// Tests therefore call this after each step, and the returned count tells a tick that arrived from
// one that never came.
int pump() {
    MSG msg;
    int n = 0;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
        ++n;
    }
    return n;
}

TEST(SWindowMgrTest, HandlesCountUpAndAreNeverReused) {
    SWindowMgr mgr;
    EXPECT_EQ(&mgr, SWindowMgr::GetSingletonPtr());
    EXPECT_EQ(1u, mgr.AllocateHandle(fakeWindow(1)));
    EXPECT_EQ(2u, mgr.AllocateHandle(fakeWindow(2)));
    EXPECT_TRUE(mgr.ReleaseHandle(1));
    EXPECT_FALSE(mgr.ReleaseHandle(1));
    // Handle 1 is free again by now, yet the next one is 3. An old handle therefore finds no
    // window instead of a newer one.
    EXPECT_EQ(3u, mgr.AllocateHandle(fakeWindow(3)));
    EXPECT_EQ(nullptr, mgr.LookupWindow(1));
    EXPECT_EQ(nullptr, mgr.LookupWindow(0));
    EXPECT_EQ(fakeWindow(2), mgr.LookupWindow(2));
    EXPECT_EQ(fakeWindow(3), mgr.LookupWindow(3));
}

class STimer2Test : public ::testing::Test {
protected:
    void SetUp() override {
        platform::user::useVirtualClock(0);
        gDelivered.clear();
        // The sender is static and outlives the fixture, so TearDown has to take it back.
        SWindowMgr::SetMessageSender(recordMessage);
    }
    void TearDown() override {
        SWindowMgr::SetMessageSender(nullptr);
        pump();
        platform::user::useRealClock();
    }
    SWindowMgr mgr_;
    // Declared after mgr_, so it is destroyed first, while the manager still exists.
    STimer2 timers_;
};

TEST_F(STimer2Test, RestartingATimerKeepsOneAndTicksCarryTheWindowsOwnId) {
    SWND a = mgr_.AllocateHandle(fakeWindow(1));
    ASSERT_TRUE(timers_.Start(a, 5, 100));
    // The same window and id replace the running timer. Otherwise the count would be 2 and the
    // pump below would dispatch two ticks.
    ASSERT_TRUE(timers_.Start(a, 5, 100));
    EXPECT_EQ(1u, timers_.GetCount());
    platform::user::advanceVirtualClock(100);
    EXPECT_EQ(1, pump());
    ASSERT_EQ(1u, gDelivered.size());
    EXPECT_EQ(fakeWindow(1), gDelivered[0].window);
    EXPECT_EQ(UM_STIMER2, gDelivered[0].message);
    // The message carries the id the window chose, not the id of the system timer behind it.
    EXPECT_EQ(5u, gDelivered[0].wParam);
    timers_.Stop(a, 5);
    EXPECT_EQ(0u, timers_.GetCount());
    platform::user::advanceVirtualClock(1000);
    EXPECT_EQ(0, pump());
}

TEST_F(STimer2Test, ReleasingAHandleStopsOnlyItsTimers) {
    SWND a = mgr_.AllocateHandle(fakeWindow(1));
    SWND b = mgr_.AllocateHandle(fakeWindow(2));
    timers_.Start(a, 1, 50);
    timers_.Start(a, 2, 50);
    timers_.Start(b, 1, 50);
    // Both timers of a go with its handle. The timer of b stays, although it uses the same id 1.
    mgr_.ReleaseHandle(a);
    EXPECT_EQ(1u, timers_.GetCount());
    platform::user::advanceVirtualClock(50);
    pump();
    ASSERT_EQ(1u, gDelivered.size());
    EXPECT_EQ(fakeWindow(2), gDelivered[0].window);
}

TEST_F(STimer2Test, ATickForAWindowWithoutHandleDeliversNothing) {
    SWND a = mgr_.AllocateHandle(fakeWindow(1));
    timers_.Start(a + 100, 1, 50);  // no window has this handle
    platform::user::advanceVirtualClock(50);
    // The tick does arrive and is dispatched, but the handle lookup finds no window, so nothing is
    // recorded.
    EXPECT_EQ(1, pump());
    EXPECT_TRUE(gDelivered.empty());
    EXPECT_EQ(1u, timers_.GetCount());  // kept until that handle is released
}

TEST(SHostTimerIdTest, EncodingRoundTrips) {
    // The low 24 bits hold the window handle. The top byte is 0x80, which marks a host timer, plus
    // the window's own id, so id 5 gives 0x85.
    EXPECT_EQ((static_cast<UINT_PTR>(0x85) << 24) | 42u, MakeHostTimerId(42, 5));
    UINT_PTR id = MakeHostTimerId(42, 5);
    EXPECT_TRUE(IsHostTimerId(id));
    EXPECT_EQ(42u, HostTimerWindow(id));
    EXPECT_EQ(5u, HostTimerWindowId(id));
    // Only the low 24 bits of a handle take part.
    EXPECT_EQ(0x000001u, HostTimerWindow(MakeHostTimerId(0x1000001u, 1)));
    // Ids above 127 would collide with smaller ones: they are refused.
    EXPECT_EQ(0u, MakeHostTimerId(42, 133));
    // 2 lacks the marker bit, so an ordinary small timer id is not taken for a host timer.
    EXPECT_FALSE(IsHostTimerId(2));
}

TEST(SScriptTimerTest, DestructionKillsTheTimersItHolds) {
    platform::user::useVirtualClock(0);
    // A timer without a window gets its id from the system, and that id serves as the key below.
    UINT_PTR native = SetTimer(nullptr, 0, 10, nullptr);
    ASSERT_NE(0u, native);
    {
        SScriptTimer scripts;
        scripts.AddKeyObject(native, SCRIPTTIMERINFO{1, 1});
    }
    // KillTimer fails for a timer that no longer exists, so FALSE shows that the destructor
    // already ended it.
    EXPECT_FALSE(KillTimer(nullptr, native));  // already gone
    platform::user::useRealClock();
}

}  // namespace
}  // namespace LOOM
