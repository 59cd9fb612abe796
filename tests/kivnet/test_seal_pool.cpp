/*
 * Checks how a pool's worker count follows from the processor count, that posted tasks run on pool
 * threads which each keep one slot number, and that a pool with no workers turns tasks away.
 */
#include "kivnet/seal_pool.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using kiv::SealPool;
using kiv::SealPoolOptions;

namespace {

SealPoolOptions threadedOptions(unsigned workers) {
  SealPoolOptions options;
  options.workers = workers;
  return options;
}

}  // namespace

TEST(SealPool, WorkersForMachine) {
  struct Case {
    unsigned processors, workers;
  };
  // One processor gives no workers rather than one, and 64 processors are cut to kMaxWorkers.
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 2}, Case{8, 8}, Case{64, SealPool::kMaxWorkers}})
    EXPECT_EQ(c.workers, SealPool::workersFor(c.processors)) << c.processors;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  SealPool machine;
  EXPECT_EQ(SealPool::workersFor(unsigned(info.dwNumberOfProcessors)), machine.workerCount());
}

TEST(SealPool, PostedTasksRunOnWorkersEachUnderItsOwnSlot) {
  SealPool pool(threadedOptions(3));
  struct Seen {
    std::mutex mutex;
    std::condition_variable done;
    std::map<size_t, std::set<std::thread::id>> threadsBySlot;
    int ran = 0;
  } seen;
  constexpr int kTasks = 300;
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(pool.post(
        [](void* arg, size_t slot) {
          Seen& s = *static_cast<Seen*>(arg);
          std::lock_guard<std::mutex> lock(s.mutex);
          s.threadsBySlot[slot].insert(std::this_thread::get_id());
          // The count changes under the mutex, so exactly one task, the 300th, sees the total and
          // wakes the waiter.
          if (++s.ran == kTasks) s.done.notify_all();
        },
        &seen));
  }
  std::unique_lock<std::mutex> lock(seen.mutex);
  // The lock is still held after the wait, which covers the reads of threadsBySlot below.
  ASSERT_TRUE(seen.done.wait_for(lock, std::chrono::seconds(10), [&] { return seen.ran == kTasks; }));
  std::set<std::thread::id> workers;
  for (const auto& [slot, threads] : seen.threadsBySlot) {
    // Not all three slots must appear, as one worker may take many tasks.
    EXPECT_GE(slot, 1u);
    EXPECT_LE(slot, 3u);
    EXPECT_EQ(threads.size(), 1u) << "slot " << slot << " shared by threads";
    workers.insert(threads.begin(), threads.end());
  }
  EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u);
  // One thread under slots 1 and 2 would give one id for two slots.
  EXPECT_EQ(workers.size(), seen.threadsBySlot.size()) << "a thread ran under two slots";
}

TEST(SealPool, APoolWithoutWorkersRefusesTasks) {
  SealPool pool(threadedOptions(0));
  bool ran = false;
  EXPECT_FALSE(pool.post([](void* arg, size_t) { *static_cast<bool*>(arg) = true; }, &ran));
  EXPECT_FALSE(ran);
}
