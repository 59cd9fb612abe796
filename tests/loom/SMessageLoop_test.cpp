// The message loop: filters, idle passes, quitting.
#include <platform/user_hooks.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SMessageLoop.h"

namespace LOOM {
namespace {

// Writes its name to a log shared by several filters, so the log shows which ran and in what
// order. The log is borrowed and must outlive the filter.
struct RecordingFilter : IMessageFilter {
    RecordingFilter(std::vector<std::string>* log, std::string name, BOOL consume)
        : log_(log), name_(std::move(name)), consume_(consume) {}
    BOOL FilterMessage(MSG* msg) override {
        // System messages below WM_USER are neither logged nor consumed, which keeps the expected
        // logs exact.
        if (msg->message >= WM_USER) log_->push_back(name_);
        return consume_ && msg->message >= WM_USER;
    }
    std::vector<std::string>* log_;
    std::string name_;
    BOOL consume_;
};

// Counts idle passes.
struct CountingIdle : IIdleHandler {
    BOOL OnIdle() override {
        ++passes;
        return TRUE;  // ignored: one pass per empty queue
    }
    int passes = 0;
};

// WM_USER + 9 is the tests' way to end a loop from inside: the window procedure posts the quit
// message with wParam as the exit code. A filter that consumes the message prevents this.
LRESULT CALLBACK loopWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 9) PostQuitMessage(static_cast<int>(w));
    return DefWindowProcW(h, m, w, l);
}

class SMessageLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::user::useVirtualClock(0);
        // A window class can be registered once per process, while SetUp runs for each test. The
        // static local does it the first time and keeps the atom for later tests.
        static ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = loopWindowProc;
            wc.lpszClassName = L"LoopTestWindow";
            return RegisterClassExW(&wc);
        }();
        ASSERT_NE(0, atom);
        hwnd_ = CreateWindowExW(0, L"LoopTestWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(hwnd_);
    }
    void TearDown() override {
        DestroyWindow(hwnd_);
        MSG msg;
        // Removes whatever a test left in the thread's queue, a quit message included, so the next
        // test starts empty. It peeks directly instead of using loop_, because filters local to
        // the test body are already gone by now.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        platform::user::useRealClock();
    }
    HWND hwnd_ = nullptr;
    SMessageLoop loop_;
};

TEST_F(SMessageLoopTest, FiltersRunNewestFirstAndAConsumingFilterStopsTheMessage) {
    std::vector<std::string> log;
    RecordingFilter a(&log, "A", FALSE);
    RecordingFilter b(&log, "B", TRUE);
    EXPECT_TRUE(loop_.AddMessageFilter(&a));
    EXPECT_TRUE(loop_.AddMessageFilter(&b));
    // Passed straight to the filter chain, without a running loop. B was added last, so it runs
    // first and consumes the message, and A never sees it. Once B is removed, A runs and lets the
    // message through.
    MSG msg{hwnd_, WM_USER + 1, 0, 0, 0, {}};
    EXPECT_TRUE(loop_.FilterMessage(&msg));
    EXPECT_EQ((std::vector<std::string>{"B"}), log);
    EXPECT_TRUE(loop_.RemoveMessageFilter(&b));
    EXPECT_FALSE(loop_.RemoveMessageFilter(&b));
    log.clear();
    EXPECT_FALSE(loop_.FilterMessage(&msg));
    EXPECT_EQ((std::vector<std::string>{"A"}), log);
}

TEST_F(SMessageLoopTest, RunEndsWithThePostQuitMessageCodeAndDispatchesOnlyUnfiltered) {
    struct SwallowThree : IMessageFilter {
        BOOL FilterMessage(MSG* msg) override {
            // Returning FALSE lets the loop dispatch the message. The filter counts both posted
            // messages but swallows only the one with wParam 3.
            if (msg->message != WM_USER + 9) return FALSE;
            ++seen;
            return msg->wParam == 3;
        }
        int seen = 0;
    } swallow;
    loop_.AddMessageFilter(&swallow);
    PostMessageW(hwnd_, WM_USER + 9, 3, 0);  // swallowed, so it quits nothing
    PostMessageW(hwnd_, WM_USER + 9, 42, 0);
    EXPECT_FALSE(loop_.IsRunning());
    // The second message gets past the filter to the window procedure, whose quit code 42 becomes
    // the result of Run.
    EXPECT_EQ(42, loop_.Run());
    EXPECT_FALSE(loop_.IsRunning());
    EXPECT_EQ(2, swallow.seen);
}

// Marks the last mouse move, so the window procedure can signal that both moves have been
// dispatched.
constexpr WPARAM kMarker = 0x7777;
HANDLE gMarker = nullptr;

LRESULT CALLBACK markerWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_MOUSEMOVE && w == kMarker) SetEvent(gMarker);
    return loopWindowProc(h, m, w, l);
}

TEST_F(SMessageLoopTest, IdlesOncePerEmptyQueueAndMouseMovesDoNotRestartIdle) {
    // Signals an event on each pass, so the worker thread can wait for idle work without polling.
    struct SignalIdle : IIdleHandler {
        BOOL OnIdle() override {
            ++passes;
            SetEvent(pass);
            return TRUE;  // ignored: one pass per empty queue
        }
        // The event resets itself, so each successful wait uses up one signal and the next wait
        // needs a new pass.
        HANDLE pass = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        int passes = 0;
    } idle;
    gMarker = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Replaces the procedure of this window only. It has to happen before the worker starts
    // posting.
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&markerWindowProc));
    loop_.AddIdleHandler(&idle);
    HWND target = hwnd_;
    DWORD afterMoves = 0, afterKey = 0;
    // Run blocks the test thread, so the messages come from a second thread. It waits for the
    // first idle pass, posts two mouse moves, waits until they are handled, then posts a key and
    // finally the quit message.
    std::thread worker([&] {
        WaitForSingleObject(idle.pass, 10000);
        PostMessageW(target, WM_MOUSEMOVE, 0, 0);
        PostMessageW(target, WM_MOUSEMOVE, kMarker, 0);
        WaitForSingleObject(gMarker, 10000);
        // The moves have been handled at this point, so a timeout is the wanted result: they must
        // not cause another idle pass. The key press below must cause one, which makes two passes
        // in all.
        afterMoves = WaitForSingleObject(idle.pass, 100);
        PostMessageW(target, WM_KEYDOWN, 'A', 1);
        afterKey = WaitForSingleObject(idle.pass, 10000);
        PostMessageW(target, WM_USER + 9, 5, 0);
    });
    EXPECT_EQ(5, loop_.Run());
    // The results are written by the worker, so they may be read only after the join.
    worker.join();
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), afterMoves);
    EXPECT_EQ(WAIT_OBJECT_0, afterKey);
    EXPECT_EQ(2, idle.passes);
    CloseHandle(idle.pass);
    CloseHandle(gMarker);
}

TEST_F(SMessageLoopTest, QuitOnALoopThatIsNotRunningHasNoEffect) {
    // An early Quit must not be remembered, or the Run below would end before it reaches the
    // message carrying code 8.
    loop_.Quit();
    PostMessageW(hwnd_, WM_USER + 9, 8, 0);
    EXPECT_EQ(8, loop_.Run());
}

// A timer callback is a plain function pointer and can capture nothing, so it reaches the loop
// through this global.
SMessageLoop* gLoop = nullptr;

TEST_F(SMessageLoopTest, QuitFromATimerCallbackEndsTheLoopWithoutFurtherInput) {
    gLoop = &loop_;
    // The timer has no window, so its callback runs when the loop dispatches the timer message. It
    // is due 30 ms on in virtual time.
    UINT_PTR id = SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) { gLoop->Quit(); });
    struct Advance : IIdleHandler {
        BOOL OnIdle() override {
            // With the queue empty, the idle pass moves the clock to 30 and makes the timer due,
            // so the test does not wait in real time. No other message follows, so Quit alone has
            // to end the loop.
            platform::user::advanceVirtualClock(30);
            return FALSE;
        }
    } advance;
    loop_.AddIdleHandler(&advance);
    loop_.Run();
    EXPECT_FALSE(loop_.IsRunning());
    KillTimer(nullptr, id);
}

}  // namespace
}  // namespace LOOM
