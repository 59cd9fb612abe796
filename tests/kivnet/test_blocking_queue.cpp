/*
 * Tests a blocking queue through real threads: pops that sleep until a push, pops that time out,
 * the element limit, and what happens to elements still queued when the queue is destroyed. Where
 * a test needs a consumer to be asleep, it starts the pop on another thread and counts the waiters
 * on the queue's own event before it pushes, so nothing depends on sleeps of a guessed length. The
 * BlockedWaiters object is created before the consumer threads in those tests, and the queue
 * before both, so the queue outlives the threads that use it.
 */
#include "kivnet/blocking_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "../platform/kernel/blocked_waiters.h"

namespace kiv {

// Reads the member `event_` directly, so renaming or replacing that member stops these tests from
// compiling.
class BlockingQueueInspector {
 public:
  // The event a pop waits on while the queue is empty.
  template <typename T>
  static HANDLE readyEvent(const BlockingQueue<T>& queue) {
    return queue.event_.get();
  }
};

}  // namespace kiv

using kiv::BlockingQueue;
using kiv::BlockingQueueInspector;
using namespace std::chrono_literals;

namespace {

// A pop running on its own thread; `done` tells whether it has returned.
struct PendingPop {
  // Must stay above `future`: members are initialised in declaration order, and `future` is taken
  // from this promise.
  std::shared_ptr<std::promise<int>> result = std::make_shared<std::promise<int>>();
  std::future<int> future = result->get_future();
  std::thread thread;

  explicit PendingPop(BlockingQueue<int>& queue) {
    auto promise = result;
    thread = std::thread([&queue, promise] {
      int value = -1;
      // A pop that returns false is tried again, so the promise is fulfilled by a popped element
      // and not by the initial -1.
      while (!queue.pop(value)) {
      }
      promise->set_value(value);
    });
  }
  // The join ends once the pop has received an element, so each PendingPop needs a matching push
  // before it goes out of scope.
  ~PendingPop() {
    if (thread.joinable()) thread.join();
  }
  // Waiting does not consume the future, so this can be asked repeatedly until get() is called;
  // 0ms just polls.
  bool returnedWithin(std::chrono::milliseconds wait) { return future.wait_for(wait) == std::future_status::ready; }
};

}  // namespace

TEST(BlockingQueue, PopWaitsForThePush) {
  BlockingQueue<int> queue;
  BlockedWaiters waiters;
  PendingPop pop(queue);
  // Blocked on the queue's event, so it has not returned (a pop that spun or
  // returned at once would never block there).
  ASSERT_TRUE(BlockedWaiters::waitFor(BlockingQueueInspector::readyEvent(queue), 1));
  EXPECT_FALSE(pop.returnedWithin(0ms));
  EXPECT_TRUE(queue.push(7));
  ASSERT_TRUE(pop.returnedWithin(5s));
  EXPECT_EQ(pop.future.get(), 7);
}

TEST(BlockingQueue, EmptiedQueueBlocksAgain) {
  BlockingQueue<int> queue;
  queue.push(1);
  queue.push(2);
  int v = 0;
  ASSERT_TRUE(queue.pop(v));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(queue.pop(v));
  EXPECT_EQ(v, 2);
  BlockedWaiters waiters;
  PendingPop third(queue);
  ASSERT_TRUE(BlockedWaiters::waitFor(BlockingQueueInspector::readyEvent(queue), 1));
  EXPECT_FALSE(third.returnedWithin(0ms));
  queue.push(3);
  ASSERT_TRUE(third.returnedWithin(5s));
  EXPECT_EQ(third.future.get(), 3);
}

// A pop with a time-out is woken by the push like any other; on an empty
// queue whose time is up it leaves `out` alone.
TEST(BlockingQueue, APopWithATimeOutTakesWhatIsPushedWhileItWaits) {
  BlockingQueue<int> queue;
  int v = 5;
  EXPECT_FALSE(queue.pop(v, 0));
  EXPECT_EQ(v, 5);
  BlockedWaiters waiters;
  std::future<int> popped = std::async(std::launch::async, [&queue] {
    int value = -1;
    // -2 tells a timed-out pop from a popped value. The 10 s limit is longer than the 5 s the test
    // waits, so a result in time comes from the push.
    return queue.pop(value, 10000) ? value : -2;
  });
  ASSERT_TRUE(BlockedWaiters::waitFor(BlockingQueueInspector::readyEvent(queue), 1));
  EXPECT_TRUE(queue.push(9));
  ASSERT_EQ(popped.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(popped.get(), 9);
  EXPECT_EQ(queue.size(), 0);
}

TEST(BlockingQueue, OnePushWakesOneOfTwoConsumers) {
  BlockingQueue<int> queue;
  BlockedWaiters waiters;
  PendingPop first(queue);
  PendingPop second(queue);
  ASSERT_TRUE(BlockedWaiters::waitFor(BlockingQueueInspector::readyEvent(queue), 2));
  queue.push(10);
  auto deadline = std::chrono::steady_clock::now() + 5s;
  int ready = 0;
  // Either consumer may win, so both are polled, at most 20 ms a round, until one has returned.
  while (std::chrono::steady_clock::now() < deadline && ready == 0)
    ready = int(first.returnedWithin(10ms)) + int(second.returnedWithin(10ms));
  ASSERT_EQ(ready, 1);
  // The other one is blocked again until a second element arrives.
  ASSERT_TRUE(BlockedWaiters::waitFor(BlockingQueueInspector::readyEvent(queue), 1));
  EXPECT_EQ(int(first.returnedWithin(0ms)) + int(second.returnedWithin(0ms)), 1);
  queue.push(20);
  ASSERT_TRUE(first.returnedWithin(5s));
  ASSERT_TRUE(second.returnedWithin(5s));
  // 10 + 20 is 30 whichever consumer took which element.
  EXPECT_EQ(first.future.get() + second.future.get(), 30);
}

TEST(BlockingQueue, RefusesElementsBeyondTenMillion) {
  BlockingQueue<char> queue;
  for (int64_t i = 0; i < kiv::kBlockingQueueLimit; ++i) ASSERT_TRUE(queue.push('x')) << i;
  EXPECT_FALSE(queue.push('y'));
  EXPECT_EQ(queue.size(), kiv::kBlockingQueueLimit);
  char c = 0;
  // One pop frees one place, which the next push may take.
  ASSERT_TRUE(queue.pop(c));
  EXPECT_EQ(c, 'x');
  EXPECT_TRUE(queue.push('z'));
}

TEST(BlockingQueue, ManyProducersAndConsumersLoseNothing) {
  BlockingQueue<int> queue;
  constexpr int kProducers = 4, kConsumers = 4, kEach = 5000;
  std::atomic<long long> sum{0};
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kConsumers; ++c)
    threads.emplace_back([&] {
      int v;
      while (taken.load() < kProducers * kEach) {
        if (!queue.pop(v)) continue;
        // Real elements run from 1 to 20000, so a negative one can only be the stop mark; it is
        // not counted.
        if (v < 0) return;
        sum += v;
        ++taken;
      }
    });
  for (int p = 0; p < kProducers; ++p)
    threads.emplace_back([&, p] {
      // Producer p pushes p * 5000 + 1 to p * 5000 + 5000, so together the four push each number
      // from 1 to 20000 once.
      for (int i = 1; i <= kEach; ++i) queue.push(p * kEach + i);
    });
  // The consumers fill the first four slots, so producers start at index 4. Joining them first
  // puts each -1 behind the real elements, so no consumer leaves early.
  for (int p = 0; p < kProducers; ++p) threads[kConsumers + p].join();
  // Wake consumers that are still waiting once everything is taken.
  for (int c = 0; c < kConsumers; ++c) queue.push(-1);
  for (int c = 0; c < kConsumers; ++c) threads[c].join();
  long long n = kProducers * kEach;
  EXPECT_EQ(taken.load(), n);
  EXPECT_EQ(sum.load(), n * (n + 1) / 2);
}

TEST(BlockingQueue, DestroysQueuedElements) {
  auto tracked = std::make_shared<int>(1);
  {
    BlockingQueue<std::shared_ptr<int>> queue;
    queue.push(tracked);
    queue.push(tracked);
    // One reference is held here and one by each of the two queued copies.
    EXPECT_EQ(tracked.use_count(), 3);
  }
  EXPECT_EQ(tracked.use_count(), 1);
}
