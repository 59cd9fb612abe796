// SendMessageW within and across threads: the receiving thread answers in every wait of its
// own, sends to dead windows or ended threads return at once, and nothing is lost under load.
#include <atomic>
#include <thread>

#include "../kernel/test_threads.h"
#include "test_window.h"

namespace {

// Sent to get an answer, whereas kDone is posted to bring a message loop to its end.
constexpr UINT kAsk = WM_USER + 5;
constexpr UINT kDone = WM_USER + 6;

class SendTest : public UserTest {};

// No message loop runs here, so the answer 21 * 2 = 42 can only come from the window procedure
// being called within SendMessageW.
TEST_F(SendTest, SameThreadSendIsADirectCall) {
  Handler answer = [](HWND, UINT m, WPARAM w, LPARAM, LRESULT& r) {
    if (m != kAsk) return false;
    r = static_cast<LRESULT>(w * 2);
    return true;
  };
  HWND h = track(makeWindow(WS_POPUP, 0, 0, 10, 10, nullptr, &answer));
  EXPECT_EQ(42, SendMessageW(h, kAsk, 21, 0));
  EXPECT_FALSE(InSendMessage());
}

TEST_F(SendTest, WorkerSendIsAnsweredWhileTheUiThreadSitsInGetMessage) {
  std::atomic<bool> inSend{false};
  Handler answer = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT& r) {
    if (m != kAsk) return false;
    // InSendMessage must be asked inside the handler: it is true only while a message sent by
    // another thread is being handled.
    inSend = InSendMessage() != FALSE;
    r = static_cast<LRESULT>(w + 1);
    return true;
  };
  HWND h = track(makeWindow(WS_POPUP, 0, 0, 10, 10, nullptr, &answer));
  std::atomic<LRESULT> got{0};
  HANDLE worker = startThread([&] {
    got = SendMessageW(h, kAsk, 41, 0);
    // Posted after the send has returned and its result is stored, so once the loop sees kDone,
    // got already holds 41 + 1 = 42.
    PostMessageW(h, kDone, 0, 0);
    return 0u;
  });
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kDone) DispatchMessageW(&msg);
  joinAll({worker});
  EXPECT_EQ(42, got.load());
  EXPECT_TRUE(inSend);
}

// pumpPending dispatches the posted WM_USER, whose handler starts the worker and runs a loop of
// its own. The worker's send is answered inside that loop's GetMessageW, while depth is 1. The
// worker's kDone is then dispatched to the same handler and ends the inner loop.
TEST_F(SendTest, WorkerSendIsAnsweredInsideANestedModalLoop) {
  std::atomic<int> depth{0};
  // Starts at -1 so that a send which was never answered differs from one answered at depth 0,
  // outside the nested loop.
  std::atomic<int> depthWhenAnswered{-1};
  HANDLE worker = nullptr;
  // A plain bool is enough, because the handler that sets it and the loop that reads it both run
  // on the window's thread. The loop tests it before GetMessageW, which would otherwise block on
  // an empty queue after kDone.
  bool nestedDone = false;
  Handler handler = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m == WM_USER) {  // opens a modal loop, as a dialog would
      ++depth;
      worker = startThread([h] {
        SendMessageW(h, kAsk, 0, 0);
        PostMessageW(h, kDone, 0, 0);
        return 0u;
      });
      MSG msg;
      while (!nestedDone && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      --depth;
      r = 0;
      return true;
    }
    if (m == kAsk) {
      depthWhenAnswered = depth.load();
      r = 1;
      return true;
    }
    if (m == kDone) {
      nestedDone = true;
      return true;
    }
    return false;
  };
  HWND h = track(makeWindow(WS_POPUP, 0, 0, 10, 10, nullptr, &handler));
  PostMessageW(h, WM_USER, 0, 0);
  pumpPending();
  joinAll({worker});
  EXPECT_EQ(1, depthWhenAnswered.load());
}

// Two sends cross here. The UI thread sends kAsk to the worker's window, whose handler sends kAsk
// back to uiWindow before it answers. The UI thread has to answer 7 while still inside its own
// SendMessageW; the worker adds 1 and the outer send returns 8. If a blocked sender did not
// answer, both threads would wait for each other.
TEST_F(SendTest, UiThreadAnswersWhileBlockedInItsOwnSendToTheWorker) {
  bool uiSending = false;
  bool answeredInsideOwnSend = false;
  Handler ui = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m != kAsk) return false;
    // Both flags are touched only on the UI thread, so they need no atomics; uiSending is true
    // just for the length of the outer send.
    answeredInsideOwnSend = uiSending;
    r = 7;
    return true;
  };
  HWND uiWindow = track(makeWindow(WS_POPUP, 0, 0, 10, 10, nullptr, &ui));
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> workerWindow{nullptr};
  HANDLE worker = startThread([&] {
    // The worker's window asks the UI thread something while the UI thread waits for it.
    Handler back = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
      if (m == kAsk) {
        r = SendMessageW(uiWindow, kAsk, 0, 0) + 1;
        return true;
      }
      if (m == kDone) {
        PostQuitMessage(0);
        return true;
      }
      return false;
    };
    // The window is created on the worker because messages are handled by the thread that created
    // their window.
    HWND w = makeWindow(WS_POPUP, 0, 0, 10, 10, nullptr, &back);
    // Stored before the event is set, so the UI thread reads a finished handle once its wait
    // returns.
    workerWindow = w;
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // DestroyWindow works only on the creating thread, and it runs while back, which the window
    // still points to, is in scope.
    DestroyWindow(w);
    return 0u;
  });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 10000));
  uiSending = true;
  EXPECT_EQ(8, SendMessageW(workerWindow, kAsk, 0, 0));
  uiSending = false;
  EXPECT_TRUE(answeredInsideOwnSend);
  PostMessageW(workerWindow, kDone, 0, 0);
  joinAll({worker});
  CloseHandle(ready);
}

TEST_F(SendTest, MsgWaitForMultipleObjectsAnswersSends) {
  Handler answer = [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m != kAsk) return false;
    r = 5;
    return true;
  };
  HWND h = track(makeWindow(WS_POPUP, 0, 0, 10, 10, nullptr, &answer));
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<LRESULT> got{0};
  HANDLE worker = startThread([&] {
    got = SendMessageW(h, kAsk, 0, 0);
    SetEvent(finished);
    return 0u;
  });
  // The worker sets finished only after its send has returned, so this wait must answer the send
  // itself and then go on waiting for the event. Being woken by the send must not end it with
  // WAIT_OBJECT_0 + 1.
  EXPECT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(1, &finished, FALSE, 10000, QS_ALLINPUT));
  EXPECT_EQ(5, got.load());
  joinAll({worker});
  CloseHandle(finished);
  // With nothing to wait for, the wait times out.
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), MsgWaitForMultipleObjects(1, &never, FALSE, 10, QS_ALLINPUT));
  PostMessageW(h, WM_USER, 0, 0);
  // A posted message, unlike a sent one, does end the wait. The result is WAIT_OBJECT_0 plus the
  // number of handles, here 1.
  EXPECT_EQ(WAIT_OBJECT_0 + 1, MsgWaitForMultipleObjects(1, &never, FALSE, 10000, QS_ALLINPUT));
  pumpPending();
  CloseHandle(never);
}

TEST_F(SendTest, SendToADestroyedWindowReturnsZeroAtOnce) {
  HWND h = makeWindow(WS_POPUP, 0, 0, 10, 10);
  DestroyWindow(h);
  SetLastError(0);
  EXPECT_EQ(0, SendMessageW(h, kAsk, 0, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
  // From another thread too, while this thread pumps nothing.
  std::atomic<LRESULT> got{-1};
  HANDLE worker = startThread([&] {
    got = SendMessageW(h, kAsk, 0, 0);
    return 0u;
  });
  joinAll({worker});
  EXPECT_EQ(0, got.load());
}

TEST_F(SendTest, SendToAWindowWhoseThreadEndedDoesNotHang) {
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE leave = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> target{nullptr};
  HANDLE owner = startThread([&] {
    target = makeWindow(WS_POPUP, 0, 0, 10, 10);
    SetEvent(made);
    // Never pumps: a send waits until the thread ends.
    WaitForSingleObject(leave, INFINITE);
    return 0u;
  });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(made, 10000));
  // Starts at -1 so that the 0 of a send given up is told apart from a send that never returned.
  std::atomic<LRESULT> got{-1};
  HANDLE sender = startThread([&] {
    got = SendMessageW(target, kAsk, 0, 0);
    return 0u;
  });
  // The sender must still be waiting after 50 ms. Without this check the test would also pass if
  // the send failed at once and never depended on the owner's end.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(sender, 50));
  SetEvent(leave);
  joinAll({owner, sender});
  EXPECT_EQ(0, got.load());
  // The owner never calls DestroyWindow; its window goes away with the thread.
  EXPECT_FALSE(IsWindow(target));
  EXPECT_EQ(0, SendMessageW(target, kAsk, 0, 0));
  CloseHandle(made);
  CloseHandle(leave);
}

TEST_F(SendTest, TenThousandSendsFromFourThreadsAreAllAnswered) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2500;
  // The sum and the count are plain variables, since the handler runs only on the thread that owns
  // the window, however many threads send.
  long long received = 0;
  int count = 0;
  Handler answer = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT& r) {
    if (m != kAsk) return false;
    ++count;
    received += static_cast<long long>(w);
    r = static_cast<LRESULT>(w) + 1;
    return true;
  };
  HWND h = track(makeWindow(WS_POPUP, 0, 0, 10, 10, nullptr, &answer));
  std::atomic<int> wrong{0};
  std::vector<HANDLE> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.push_back(startThread([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Gives every send a value of its own from 0 to 9999: the last one is 3 * 2500 + 2499 =
        // 9999. An answer delivered to the wrong sender therefore shows up in wrong.
        WPARAM v = static_cast<WPARAM>(t * kEach + i);
        if (SendMessageW(h, kAsk, v, 0) != static_cast<LRESULT>(v) + 1) ++wrong;
      }
      // Each worker posts this after its last send has been answered, so four of them mean that no
      // send is still open.
      PostMessageW(h, kDone, 0, 0);
      return 0u;
    }));
  }
  int finished = 0;
  MSG msg;
  while (finished < kThreads && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kDone) ++finished;
    DispatchMessageW(&msg);
  }
  joinAll(workers);
  EXPECT_EQ(kThreads * kEach, count);
  EXPECT_EQ(0, wrong.load());
  // The values 0 to 9999 add up to 10000 * 9999 / 2 = 49995000. The sum catches one value lost and
  // another delivered twice, which the count alone would miss.
  long long n = kThreads * kEach;
  EXPECT_EQ(n * (n - 1) / 2, received);
}

}  // namespace
