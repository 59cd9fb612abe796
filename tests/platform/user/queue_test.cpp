// Posting and retrieving, the quit request, WM_PAINT and timers on the virtual clock.
#include "test_window.h"

namespace {

// Checks the thread's message queue: the order in which posted messages, quit, paint and timers
// come out, and how filters and timer ids behave. Tests post or invalidate, then retrieve with
// GetMessageW, PeekMessageW or pumpPending. Time moves through advanceVirtualClock, so timer tests
// are exact and need no waiting; one test switches to the real clock to cover a blocking wait.
// Thread timers report through the globals gTicks and gTickId.
class QueueTest : public UserTest {};

TEST_F(QueueTest, PostedMessagesComeBeforeQuitAndQuitCarriesTheCode) {
  HWND h = track(makeWindow(WS_POPUP, 0, 0, 10, 10));
  // The quit request is made first on purpose: it must wait until both messages posted after it
  // have been retrieved.
  PostQuitMessage(7);
  ASSERT_TRUE(PostMessageW(h, WM_USER + 1, 11, 22));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0));
  MSG msg;
  ASSERT_EQ(1, GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(static_cast<UINT>(WM_USER + 1), msg.message);
  EXPECT_EQ(h, msg.hwnd);
  EXPECT_EQ(22, msg.lParam);
  // Peeking without removal leaves the message in place, so the GetMessageW below retrieves the
  // same one, which has no window because it was posted to the thread.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_USER + 2), msg.message);
  ASSERT_EQ(1, GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(nullptr, msg.hwnd);
  // GetMessageW returns 0 for WM_QUIT, which is what ends a usual message loop.
  EXPECT_EQ(0, GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(static_cast<UINT>(WM_QUIT), msg.message);
  EXPECT_EQ(7u, msg.wParam);
  // Retrieving WM_QUIT uses up the request, so the queue is empty afterwards.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, FiltersSelectByWindowAndRange) {
  HWND a = track(makeWindow(WS_POPUP, 0, 0, 10, 10));
  HWND b = track(makeWindow(WS_POPUP, 0, 0, 10, 10));
  PostMessageW(a, WM_USER + 1, 0, 0);
  PostMessageW(b, WM_USER + 2, 0, 0);
  PostMessageW(a, WM_APP, 0, 0);
  MSG msg;
  // The filter on b skips the older message for a without removing it.
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_USER + 2), msg.message);
  // Equal lower and upper bounds select a single message number, so WM_APP is taken ahead of the
  // older WM_USER + 1.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_APP), msg.message);
  EXPECT_FALSE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
  // Of the three posted messages two were taken above, which leaves the WM_USER + 1 for a.
  EXPECT_EQ(1, pumpPending());
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x7777), WM_USER, 0, 0));
  EXPECT_FALSE(PostThreadMessageW(0xFFFFFF, WM_USER, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_THREAD_ID), GetLastError());
}

TEST_F(QueueTest, PaintComesWhenTheQueueIsOtherwiseEmpty) {
  HWND h = track(makeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  pumpPending();
  RECT r{10, 10, 20, 20};
  InvalidateRect(h, &r, FALSE);
  RECT other{50, 60, 70, 80};
  // The two invalid areas merge into one update region whose bounding box runs from (10, 10) to
  // (70, 80). This second call asks for erasing, which then holds for the whole paint.
  InvalidateRect(h, &other, TRUE);
  // Posted after the invalidation, yet it must come out before WM_PAINT.
  PostMessageW(h, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(static_cast<UINT>(WM_USER), msg.message);
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(static_cast<UINT>(WM_PAINT), msg.message);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(h, &update, FALSE));
  EXPECT_EQ(10, update.left);
  EXPECT_EQ(80, update.bottom);
  // Peeking does not remove a paint request; painting does.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_PAINT), msg.message);
  PAINTSTRUCT ps;
  // Even without a device context, BeginPaint fills in the paint structure and validates the
  // window, which is why no update rectangle remains below.
  EXPECT_EQ(nullptr, BeginPaint(h, &ps));  // no drawing face: no device context
  EXPECT_EQ(10, ps.rcPaint.left);
  EXPECT_TRUE(ps.fErase);  // nothing erased it
  EndPaint(h, &ps);
  EXPECT_FALSE(GetUpdateRect(h, &update, FALSE));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  // Hidden windows get no paint; UpdateWindow paints at once.
  ShowWindow(h, SW_HIDE);
  InvalidateRect(h, nullptr, FALSE);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  ShowWindow(h, SW_SHOWNA);
  MessageLog::instance().clear();
  // UpdateWindow sends WM_PAINT straight to the window procedure, so the log has it without any
  // pumping, and no request is left to peek at.
  UpdateWindow(h);
  EXPECT_EQ(1u, MessageLog::instance().sequence({WM_PAINT}, h).size());
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(QueueTest, TimersAreLowPriorityAndFollowTheClock) {
  HWND h = track(makeWindow(WS_POPUP, 0, 0, 10, 10));
  ASSERT_EQ(5u, SetTimer(h, 5, 100, nullptr));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  // One millisecond short of the period of 100, so nothing is due; the next advance of 1 reaches
  // it.
  platform::user::advanceVirtualClock(99);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  platform::user::advanceVirtualClock(1);
  PostMessageW(h, WM_USER, 0, 0);
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(static_cast<UINT>(WM_USER), msg.message);  // posted before the due timer
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(static_cast<UINT>(WM_TIMER), msg.message);
  EXPECT_EQ(5u, msg.wParam);
  // One WM_TIMER per period however late the thread asks.
  platform::user::advanceVirtualClock(1000);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(KillTimer(h, 5));
  // The timer is already gone, so the second call reports failure.
  EXPECT_FALSE(KillTimer(h, 5));
  platform::user::advanceVirtualClock(1000);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

// A timer procedure gets no user pointer, so the results are passed back through these globals.
// The test resets the count before use.
int gTicks = 0;
UINT_PTR gTickId = 0;
void CALLBACK countTick(HWND, UINT message, UINT_PTR id, DWORD) {
  EXPECT_EQ(static_cast<UINT>(WM_TIMER), message);
  gTickId = id;
  ++gTicks;
}

TEST_F(QueueTest, ThreadTimersCallTheirProcedureThroughDispatch) {
  gTicks = 0;
  // Without a window the requested id is ignored and a new one is returned. Two such calls must
  // therefore give different ids.
  UINT_PTR id = SetTimer(nullptr, 0, 50, countTick);
  ASSERT_NE(0u, id);
  UINT_PTR other = SetTimer(nullptr, 0, 50, countTick);
  EXPECT_NE(id, other);
  KillTimer(nullptr, other);
  // Passing an existing thread timer's id changes that timer and keeps the id. With the other
  // timer killed, one message is due after 70 ms.
  EXPECT_EQ(id, SetTimer(nullptr, id, 70, countTick));  // the same id replaces it
  platform::user::advanceVirtualClock(70);
  EXPECT_EQ(1, pumpPending());
  EXPECT_EQ(1, gTicks);
  EXPECT_EQ(id, gTickId);
  // A forged procedure address is not called.
  MSG forged{nullptr, WM_TIMER, id, reinterpret_cast<LPARAM>(&pumpPending), 0, {}};
  DispatchMessageW(&forged);
  EXPECT_EQ(1, gTicks);
  KillTimer(nullptr, id);
}

TEST_F(QueueTest, DestroyingAWindowKillsItsTimers) {
  // The window is not tracked, because the test destroys it itself.
  HWND h = makeWindow(WS_POPUP, 0, 0, 10, 10);
  SetTimer(h, 1, 10, nullptr);
  DestroyWindow(h);
  platform::user::advanceVirtualClock(100);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  // A destroyed window's handle can no longer own a timer, so SetTimer returns 0.
  EXPECT_EQ(0u, SetTimer(h, 1, 10, nullptr));
}

TEST_F(QueueTest, RealClockTimerWakesAWaitingGetMessage) {
  platform::user::useRealClock();
  HWND h = track(makeWindow(WS_POPUP, 0, 0, 10, 10));
  SetTimer(h, 3, 20, nullptr);
  MSG msg;
  // GetMessageW blocks here until the 20 ms have passed. The waiting thread could not advance a
  // virtual clock itself, hence the switch to the real one.
  ASSERT_EQ(1, GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(static_cast<UINT>(WM_TIMER), msg.message);
  KillTimer(h, 3);
}

TEST_F(QueueTest, NativeWindowSeesCreateSizeTimerPaintAndNcDestroyInOrder) {
  HWND h = makeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
  SetTimer(h, 1, 10, nullptr);
  platform::user::advanceVirtualClock(10);
  pumpPending();
  DestroyWindow(h);
  // Paint and timer are both pending when the pump starts, and WM_PAINT is retrieved first.
  // WM_SIZE comes from the creation itself, and the log can still be read after the window is
  // gone.
  EXPECT_EQ((std::vector<UINT>{WM_CREATE, WM_SIZE, WM_PAINT, WM_TIMER, WM_NCDESTROY}),
            MessageLog::instance().sequence({WM_CREATE, WM_SIZE, WM_PAINT, WM_TIMER, WM_NCDESTROY}, h));
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace
