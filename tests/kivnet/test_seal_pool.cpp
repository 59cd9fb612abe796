#include "kivnet/seal_pool.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kivnet/channel_frame.h"
#include "kivnet/outer_layer.h"
#include "kivnet/thread_cipher_cache.h"

using kiv::SealJob;
using kiv::SealLane;
using kiv::SealPool;
using kiv::SealPoolOptions;
using kiv::SealResult;

namespace {

class Latch {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// What a lane emitted: its results' tags and bytes in order, and the batches.
class Emitted {
 public:
  kiv::SealEmit callback() {
    return [this](std::vector<SealResult>& batch) {
      std::lock_guard<std::mutex> lock(mutex_);
      batches_.push_back(batch.size());
      for (SealResult& r : batch) {
        tags_.push_back(r.tag);
        bytes_.push_back(std::move(r.bytes));
      }
      cv_.notify_all();
    };
  }
  void waitFor(size_t results) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return tags_.size() >= results; });
  }
  std::vector<int> tags() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tags_;
  }
  std::vector<size_t> batches() {
    std::lock_guard<std::mutex> lock(mutex_);
    return batches_;
  }
  std::vector<std::string> bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int> tags_;
  std::vector<size_t> batches_;
  std::vector<std::string> bytes_;
};

SealPoolOptions threadedOptions(unsigned workers, size_t capacity = 256) {
  SealPoolOptions options;
  options.workers = workers;
  options.laneCapacity = capacity;
  options.runInlineWhenQuiet = false;
  return options;
}

SealJob taggedJob(int tag) {
  return [tag](SealResult& out) {
    out.bytes = std::to_string(tag);
    out.tag = tag;
  };
}

// A job that holds `key` and, once running, waits for `go`.
SealJob heldJob(int tag, std::shared_ptr<const std::string> key, Latch* started, Latch* go,
                std::atomic<int>* finished = nullptr) {
  return [tag, key, started, go, finished](SealResult& out) {
    if (started) started->open();
    go->wait();
    out.bytes = *key + std::to_string(tag);
    out.tag = tag;
    if (finished) ++*finished;
  };
}

// The batches an ordered emitter makes when jobs finish in `order`, each
// finish seen before the next: a run is emitted when the oldest job is done.
std::vector<size_t> expectedBatches(const std::vector<int>& order) {
  std::vector<bool> done(order.size(), false);
  std::vector<size_t> batches;
  size_t head = 0;
  for (int job : order) {
    done[size_t(job)] = true;
    size_t run = 0;
    while (head < done.size() && done[head]) ++head, ++run;
    if (run > 0) batches.push_back(run);
  }
  return batches;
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

// Every order in which four workers can finish four jobs: the results leave
// in hand-in order, each run as soon as the oldest job is done.
TEST(SealPool, EmitsInHandInOrderWhateverOrderWorkersFinish) {
  std::vector<int> order = {0, 1, 2, 3};
  do {
    Latch started[4], go[4], stored[4];
    SealPoolOptions options = threadedOptions(4);
    options.jobStored = [&stored](uint64_t seq) { stored[seq].open(); };
    SealPool pool(options);
    Emitted emitted;
    auto lane = pool.openLane(emitted.callback());
    auto key = std::make_shared<const std::string>("k");
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(lane->submit(heldJob(i, key, &started[i], &go[i])));
    for (Latch& s : started) s.wait();

    std::vector<size_t> expected = expectedBatches(order);
    std::vector<bool> done(4, false);
    size_t head = 0, emittedSoFar = 0;
    for (int job : order) {
      go[job].open();
      stored[job].wait();
      done[size_t(job)] = true;
      while (head < 4 && done[head]) ++head;
      emittedSoFar = head;
      emitted.waitFor(emittedSoFar);
    }
    lane->close();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), emitted.tags()) << order[0] << order[1] << order[2] << order[3];
    EXPECT_EQ(expected, emitted.batches()) << order[0] << order[1] << order[2] << order[3];
  } while (std::next_permutation(order.begin(), order.end()));
}

// Real data-channel datagrams on four workers, the session key changing in the
// middle of the lane: each datagram leaves in order, sealed under the key
// its job carried, and no key outlives the lane's close.
TEST(SealPool, KeyChangeInTheMiddleOfALane) {
  SealPool pool(threadedOptions(4));
  Emitted emitted;
  auto lane = pool.openLane(emitted.callback());
  auto keyA = std::make_shared<const std::string>("A123456789abcdefA123456789abcdef");
  auto keyB = std::make_shared<const std::string>("B123456789abcdefB123456789abcdef");
  const uint64_t sessionId = 77;
  std::mt19937 rng(5);
  std::vector<std::string> packets;
  constexpr int kPackets = 96;
  for (int i = 0; i < kPackets; ++i) {
    std::string packet(60 + rng() % 1300, '\0');
    for (char& c : packet) c = char(rng() % 7);  // some compress, some do not
    packets.push_back(packet);
    auto key = i < kPackets / 2 ? keyA : keyB;
    ASSERT_TRUE(lane->submit([key, packet, i, sessionId](SealResult& out) {
      out.bytes = kiv::udpcomm::sealClientChannelDatagram(kiv::threadCipherFor(*key), 1, sessionId, packet.data(),
                                                          packet.size());
      out.tag = i;
    }));
  }
  emitted.waitFor(kPackets);
  lane->close();

  std::vector<int> inOrder(kPackets);
  std::iota(inOrder.begin(), inOrder.end(), 0);
  EXPECT_EQ(inOrder, emitted.tags());
  std::vector<std::string> datagrams = emitted.bytes();
  for (int i = 0; i < kPackets; ++i) {
    std::string data = kiv::udpcomm::DeShufPacket(datagrams[size_t(i)]);
    ASSERT_GT(data.size(), 1u);
    for (const auto& key : {keyA, keyB}) {
      std::string payload = data.substr(1), packet;
      uint64_t outer = 0, inner = 0;
      kiv::AesCbcCipher cipher(*key);
      bool opened = true;
      try {
        kiv::udpcomm::openClientChannelPayload(cipher, reinterpret_cast<uint8_t*>(&payload[0]), payload.size(), outer,
                                               inner, packet);
      } catch (...) {
        opened = false;
      }
      bool itsKey = (i < kPackets / 2) == (key == keyA);
      EXPECT_EQ(itsKey, opened && packet == packets[size_t(i)] && inner == sessionId) << i;
    }
  }
  EXPECT_EQ(1, keyA.use_count());
  EXPECT_EQ(1, keyB.use_count());
  kiv::forgetCachedKey(*keyA);
  kiv::forgetCachedKey(*keyB);
  EXPECT_EQ(0u, kiv::cachedKeyCount(*keyA));
  EXPECT_EQ(0u, kiv::cachedKeyCount(*keyB));
}

// Closed while one job runs and five wait: close waits for the running one,
// drops every result and every queued job (with its key), and nothing is
// emitted, then or later.
TEST(SealPool, CloseWithWorkInFlight) {
  SealPool pool(threadedOptions(1));
  Emitted emitted;
  auto lane = pool.openLane(emitted.callback());
  auto key = std::make_shared<const std::string>("secret");
  Latch started, go;
  std::atomic<int> finished{0};
  ASSERT_TRUE(lane->submit(heldJob(0, key, &started, &go, &finished)));
  for (int i = 1; i < 6; ++i) ASSERT_TRUE(lane->submit(heldJob(i, key, nullptr, &go, &finished)));
  started.wait();

  std::thread closer([&] { lane->close(); });
  while (!lane->closing()) std::this_thread::yield();
  go.open();
  closer.join();

  EXPECT_EQ(1, finished.load());  // the running job finished before close returned
  EXPECT_EQ(1, key.use_count());
  EXPECT_FALSE(lane->submit(heldJob(9, key, nullptr, &go)));
  EXPECT_EQ(1, key.use_count());
  // A job queued behind the closed lane's entries still runs on this pool.
  Emitted other;
  auto next = pool.openLane(other.callback());
  ASSERT_TRUE(next->submit(taggedJob(1)));
  other.waitFor(1);
  next->close();
  EXPECT_TRUE(emitted.tags().empty());
}

// The emit callback may close its own lane: it does not wait for itself, and
// nothing more is emitted.
TEST(SealPool, CloseFromItsOwnEmitCallback) {
  SealPool pool(threadedOptions(2));
  std::shared_ptr<SealLane> lane;
  std::vector<int> seen;
  Latch firstEmitted;
  lane = pool.openLane([&](std::vector<SealResult>& batch) {
    for (const SealResult& r : batch) seen.push_back(r.tag);
    lane->close();
    firstEmitted.open();
  });
  ASSERT_TRUE(lane->submit(taggedJob(0)));
  firstEmitted.wait();
  EXPECT_FALSE(lane->submit(taggedJob(1)));
  lane->close();
  EXPECT_EQ(std::vector<int>{0}, seen);
}

// No workers (a single-core machine): the job and the emit run on the
// caller, before submit returns.
TEST(SealPool, SingleCoreRunsOnTheCaller) {
  SealPool pool(threadedOptions(0));
  EXPECT_EQ(0u, pool.workerCount());
  std::thread::id ran, emittedOn;
  std::vector<int> tags;
  auto lane = pool.openLane([&](std::vector<SealResult>& batch) {
    emittedOn = std::this_thread::get_id();
    for (const SealResult& r : batch) tags.push_back(r.tag);
  });
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(lane->submit([&ran, i](SealResult& out) {
      ran = std::this_thread::get_id();
      out.bytes = "x";
      out.tag = i;
    }));
    EXPECT_EQ(size_t(i + 1), tags.size());
  }
  EXPECT_EQ(std::this_thread::get_id(), ran);
  EXPECT_EQ(std::this_thread::get_id(), emittedOn);
  EXPECT_EQ((std::vector<int>{0, 1, 2}), tags);
  lane->close();
}

// With workers idle, a job handed in to a quiet lane runs on the caller.
TEST(SealPool, QuietLaneRunsOnTheCallerWhileWorkersIdle) {
  SealPoolOptions options;
  options.workers = 2;
  SealPool pool(options);
  Emitted emitted;
  auto lane = pool.openLane(emitted.callback());
  std::thread::id ran;
  ASSERT_TRUE(lane->submit([&ran](SealResult& out) {
    ran = std::this_thread::get_id();
    out.bytes = "x";
  }));
  EXPECT_EQ(std::this_thread::get_id(), ran);
  EXPECT_EQ(1u, emitted.tags().size());
  lane->close();
}

// A full lane: trySubmit sheds the job (and its key), submit waits for room;
// what was handed in leaves in order, without the shed job. A submit still
// waiting when the lane closes gives up.
TEST(SealPool, FullLaneShedsOrWaits) {
  SealPool pool(threadedOptions(1, 4));
  Emitted emitted;
  auto lane = pool.openLane(emitted.callback());
  auto key = std::make_shared<const std::string>("k");
  Latch started, go, never;
  ASSERT_TRUE(lane->submit(heldJob(0, key, &started, &go)));
  for (int i = 1; i < 4; ++i) ASSERT_TRUE(lane->submit(taggedJob(i)));
  started.wait();
  EXPECT_FALSE(lane->trySubmit(heldJob(4, key, nullptr, &never)));
  EXPECT_EQ(2, key.use_count());  // the shed job's reference is gone

  bool waited = false;
  std::thread blocked([&] { waited = lane->submit(taggedJob(5)); });
  go.open();
  blocked.join();
  EXPECT_TRUE(waited);
  emitted.waitFor(5);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 5}), emitted.tags());
  lane->close();

  Latch started2, go2;
  auto full = pool.openLane(emitted.callback());
  ASSERT_TRUE(full->submit(heldJob(0, key, &started2, &go2)));
  for (int i = 1; i < 4; ++i) ASSERT_TRUE(full->submit(taggedJob(i)));
  started2.wait();
  bool accepted = true;
  std::thread waiting([&] { accepted = full->submit(taggedJob(9)); });
  std::thread closer([&] { full->close(); });
  while (!full->closing()) std::this_thread::yield();
  go2.open();
  waiting.join();
  closer.join();
  EXPECT_FALSE(accepted);
}

// A job that throws is counted, its result dropped; the lane goes on in order.
TEST(SealPool, ThrowingJobIsCountedAndSkipped) {
  SealPool pool(threadedOptions(2));
  Emitted emitted;
  auto lane = pool.openLane(emitted.callback());
  ASSERT_TRUE(lane->submit(taggedJob(0)));
  ASSERT_TRUE(lane->submit([](SealResult&) { throw std::runtime_error("broken"); }));
  ASSERT_TRUE(lane->submit(taggedJob(2)));
  emitted.waitFor(2);
  lane->close();
  EXPECT_EQ((std::vector<int>{0, 2}), emitted.tags());
  EXPECT_EQ(1u, lane->failedJobs());
}

// Jobs that write their results through their closures (a batch sealed in
// parallel): after drain every one has run, none emitted anything.
TEST(SealPool, DrainWaitsForEveryJobHandedIn) {
  SealPool pool(threadedOptions(4));
  Emitted emitted;
  auto lane = pool.openLane(emitted.callback());
  for (int round = 0; round < 3; ++round) {
    std::vector<int> written(64, -1);
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(lane->submit([&written, i](SealResult&) { written[size_t(i)] = i; }));
    lane->drain();
    for (int i = 0; i < 64; ++i) ASSERT_EQ(i, written[size_t(i)]) << round;
  }
  lane->close();
  EXPECT_TRUE(emitted.tags().empty());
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
