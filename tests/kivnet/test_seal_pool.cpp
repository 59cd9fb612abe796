#include "kivnet/seal_pool.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 2}, Case{8, 8}, Case{64, SealPool::kMaxWorkers}})
    EXPECT_EQ(c.workers, SealPool::workersFor(c.processors)) << c.processors;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  SealPool machine;
  EXPECT_EQ(SealPool::workersFor(unsigned(info.dwNumberOfProcessors)), machine.workerCount());
}

TEST(SealPool, SingleCoreRunsEveryChunkOnTheCaller) {
  SealPool pool(threadedOptions(0));
  EXPECT_EQ(0u, pool.workerCount());
  std::set<std::thread::id> threads;
  pool.forEachChunk(100, 1, [&](size_t, size_t, size_t) { threads.insert(std::this_thread::get_id()); });
  EXPECT_EQ(threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
}

TEST(SealPool, ChunksCoverEveryItemOnceWithTheirOwnIndex) {
  SealPool pool(threadedOptions(3));
  SealPool inlinePool(threadedOptions(0));
  struct Case {
    SealPool* pool;
    size_t count;
    size_t minChunk;
    size_t chunksAtMost;
  };
  const Case cases[] = {
      {&pool, 0, 4, 0},   {&pool, 1, 4, 1},    {&pool, 7, 8, 1},      {&pool, 9, 8, 2},
      {&pool, 64, 8, 4},  {&pool, 64, 0, 4},   {&inlinePool, 64, 1, 1}, {&pool, 1000, 1, 4},
  };
  for (const Case& c : cases) {
    std::vector<std::atomic<int>> seen(c.count);
    std::mutex mutex;
    std::vector<size_t> chunks;
    c.pool->forEachChunk(c.count, c.minChunk, [&](size_t chunk, size_t begin, size_t end) {
      ASSERT_LT(begin, end);
      for (size_t i = begin; i < end; ++i) seen[i]++;
      std::lock_guard<std::mutex> lock(mutex);
      chunks.push_back(chunk);
    });
    for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(seen[i], 1) << "item " << i << " of " << c.count;
    std::sort(chunks.begin(), chunks.end());
    EXPECT_LE(chunks.size(), c.chunksAtMost) << c.count;
    for (size_t i = 0; i < chunks.size(); ++i) EXPECT_EQ(chunks[i], i) << "chunk indices of " << c.count;
  }
}

TEST(SealPool, ChunksRunOnWorkersWhileTheCallerWorks) {
  SealPool pool(threadedOptions(2));
  std::mutex mutex;
  std::condition_variable changed;
  bool otherChunkRan = false;
  bool waitedInVain = false;
  // Whoever takes chunk 0 waits in it for another chunk: run one after the
  // other, the chunks would never meet (the wait's bound only ends the test).
  pool.forEachChunk(30, 10, [&](size_t chunk, size_t, size_t) {
    std::unique_lock<std::mutex> lock(mutex);
    if (chunk == 0) {
      waitedInVain = !changed.wait_for(lock, std::chrono::seconds(30), [&] { return otherChunkRan; });
      return;
    }
    otherChunkRan = true;
    changed.notify_all();
  });
  EXPECT_TRUE(otherChunkRan);
  EXPECT_FALSE(waitedInVain);
}

TEST(SealPool, BatchesFromSeveralThreadsShareThePool) {
  // Callers race for the same workers; a share left in the queue by one batch
  // must never be run after its caller returned (its items would be counted twice).
  SealPool pool(threadedOptions(3));
  constexpr int kCallers = 4;
  constexpr int kBatches = 300;
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&] {
      for (int b = 0; b < kBatches; ++b) {
        std::vector<std::atomic<int>> seen(64);
        pool.forEachChunk(seen.size(), 8, [&](size_t, size_t begin, size_t end) {
          for (size_t i = begin; i < end; ++i) seen[i]++;
        });
        for (std::atomic<int>& n : seen) wrong += n != 1;
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong, 0);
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
          if (++s.ran == kTasks) s.done.notify_all();
        },
        &seen));
  }
  std::unique_lock<std::mutex> lock(seen.mutex);
  ASSERT_TRUE(seen.done.wait_for(lock, std::chrono::seconds(10), [&] { return seen.ran == kTasks; }));
  std::set<std::thread::id> workers;
  for (const auto& [slot, threads] : seen.threadsBySlot) {
    EXPECT_GE(slot, 1u);
    EXPECT_LE(slot, 3u);
    EXPECT_EQ(threads.size(), 1u) << "slot " << slot << " shared by threads";
    workers.insert(threads.begin(), threads.end());
  }
  EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(workers.size(), seen.threadsBySlot.size()) << "a thread ran under two slots";
}

TEST(SealPool, APoolWithoutWorkersRefusesTasks) {
  SealPool pool(threadedOptions(0));
  bool ran = false;
  EXPECT_FALSE(pool.post([](void* arg, size_t) { *static_cast<bool*>(arg) = true; }, &ran));
  EXPECT_FALSE(ran);
}
