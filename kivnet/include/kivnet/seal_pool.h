// Sealing and opening of tunnel datagrams on every core, in order.
//
// A SealPool is a bounded set of worker threads; a SealLane is one ordered
// stream of jobs on it (one per session and direction). A job turns one
// packet into one result (a sealed datagram, an opened packet); the lane hands
// its results to its emit callback in exactly the order the jobs were handed
// in, whichever worker finished first, in runs of consecutive ready results
// (a batch), so that a batched socket send or device write can take them
// together.
//
// Threads: jobs run on the pool's workers, or on the thread that hands them in
// (a pool without workers, as on a single-core machine; and a job handed in
// to a quiet lane while the workers idle: no hand-off for sparse traffic). The emit callback
// runs on whichever thread completed the oldest outstanding job of the lane,
// one thread at a time per lane: that thread emits every ready result and goes
// on while more become ready. Callbacks of different lanes run in parallel.
//
// Bounds: a lane holds at most its capacity of jobs that are queued, running
// or done but not yet emitted. submit then waits for room (the caller's packet
// source backs up and its own queue drops, as a network would); trySubmit
// refuses the job instead (the caller drops it). A job is never reordered.
//
// Keys: a job carries what it needs (a shared reference to its key) in its
// closure. close() discards the queued jobs (their closures, and so their key
// references, are destroyed before it returns), waits for the running ones
// and drops their results: after close returns the lane holds nothing of its
// jobs and its callback never runs again. An owner that wipes a key closes
// the lanes that use it first.
//
// Locks: a lane's lock, then the pool's lock; neither is held while a job or
// the emit callback runs. Do not call submit from a thread that holds a lock
// the emit callback may wait for (it could wait for room forever; use
// trySubmit there); do not close a lane from inside one of its jobs. Closing
// from inside its own emit callback is allowed (it then does not wait for
// that callback). A job must not throw: one that does is counted in
// failedJobs() and its result dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kiv {

// What a job produces. Empty bytes mean nothing to emit (a datagram that
// failed to open, a packet sealed for an ended session).
struct SealResult {
  std::string bytes;
  // The caller's own mark (a channel id, a flag), passed through unchanged.
  int tag = 0;
};

// `out` arrives empty, often with the capacity of an earlier result of the
// lane (buffers go round between jobs and the emitter): appending into it
// spares an allocation.
using SealJob = std::function<void(SealResult& out)>;
// A run of ready results, oldest first; the callback may move from them.
using SealEmit = std::function<void(std::vector<SealResult>& batch)>;

struct SealPoolOptions {
  static constexpr unsigned kFromMachine = ~0u;
  // Worker threads; kFromMachine sizes them from the machine's processors
  // (workersFor). 0 runs every job on the caller, without threads.
  unsigned workers = kFromMachine;
  // Jobs a lane holds at most (queued, running, or waiting to be emitted).
  size_t laneCapacity = 256;
  // A job handed in to a lane that has been quiet (empty, and nothing handed
  // in for kQuietGap) while every worker idles runs on the caller rather than
  // on a worker: sparse traffic (a ping) pays no thread wake-up.
  bool runInlineWhenQuiet = true;
  // Tests: called on the job's thread once its result is stored, before the
  // thread looks whether it can emit. Receives the job's place in its lane.
  std::function<void(uint64_t)> jobStored;
};

class SealLane;

class SealPool {
 public:
  static constexpr unsigned kMaxWorkers = 8;
  static constexpr std::chrono::microseconds kQuietGap{1000};

  explicit SealPool(SealPoolOptions options = SealPoolOptions());
  // Stops the workers after the queued jobs; close the lanes first.
  ~SealPool();
  SealPool(const SealPool&) = delete;
  SealPool& operator=(const SealPool&) = delete;

  // The process's pool, sized from the machine, made on first use and kept
  // for the life of the process (its workers end with the process).
  static SealPool& shared();

  // The workers for a machine of `processors`: none (inline) for one, the
  // processors up to kMaxWorkers otherwise.
  static unsigned workersFor(unsigned processors);

  unsigned workerCount() const { return unsigned(threads_.size()); }

  std::shared_ptr<SealLane> openLane(SealEmit emit);

  // The most chunks forEachChunk makes of one batch: a worker each, and the caller.
  static constexpr size_t kMaxChunks = kMaxWorkers + 1;
  using ChunkWork = std::function<void(size_t chunk, size_t begin, size_t end)>;
  // Runs `work` over the items [0, count) in chunks of at least `minChunk`
  // items, on the caller and on idle workers at once, and returns when every
  // chunk has run: a batch read at once (a device read, a coalesced receive)
  // is sealed or opened on several cores for one hand-off, and its results
  // stay in the caller's order. `chunk` numbers the chunks from 0 (below
  // kMaxChunks), so that work can use state of its own per chunk. Chunks no
  // idle worker takes are run by the caller; without workers it runs them all.
  // `work` must not throw.
  void forEachChunk(size_t count, size_t minChunk, const ChunkWork& work);

 private:
  friend class SealLane;
  // One forEachChunk call; lives on its caller's stack.
  struct Batch {
    const ChunkWork* work;
    size_t count;
    size_t chunkSize;
    size_t chunks;
    std::atomic<size_t> next{0};
    unsigned helpers = 0;  // workers inside help(); guarded by the pool's mutex_
  };
  // A lane's job, or (batch set) a share of a batch's chunks.
  struct Entry {
    std::shared_ptr<SealLane> lane;
    uint64_t seq = 0;
    Batch* batch = nullptr;
  };
  static void help(Batch& batch);

  friend struct SealPoolThreads;
  // Queues a job of `lane`, or returns false when it should run on the caller.
  bool dispatch(const std::shared_ptr<SealLane>& lane, uint64_t seq, bool laneQuiet);
  void workLoop();

  SealPoolOptions options_;
  std::vector<void*> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable batchDone_;
  std::deque<Entry> queue_;
  unsigned busy_ = 0;
  unsigned sleeping_ = 0;
  bool stopping_ = false;
};

class SealLane : public std::enable_shared_from_this<SealLane> {
 public:
  SealLane(SealPool& pool, SealEmit emit, size_t capacity);
  ~SealLane();
  SealLane(const SealLane&) = delete;
  SealLane& operator=(const SealLane&) = delete;

  // Hands in a job; waits while the lane is full. False when the lane is
  // (or gets) closed: the job is then destroyed unrun.
  bool submit(SealJob job);
  // Hands in a job unless the lane is full or closed (then false, job destroyed).
  bool trySubmit(SealJob job);
  // Waits until every job handed in so far has run and its result has been
  // emitted (or dropped): a caller that writes results through its jobs'
  // closures reads them after this. Not from inside the lane's own jobs or
  // emit callback.
  void drain();
  // See the contract above. Idempotent.
  void close();

  bool closing() const;
  uint64_t failedJobs() const;
  size_t capacity() const { return slots_.size(); }

 private:
  friend class SealPool;
  enum class SlotState : uint8_t { Free, Queued, Running, Done };
  struct Slot {
    SlotState state = SlotState::Free;
    uint64_t seq = 0;
    SealJob job;
    SealResult result;
  };

  bool hand(SealJob& job, bool wait);
  Slot& slot(uint64_t seq) { return slots_[size_t(seq % slots_.size())]; }
  // Runs the job at `seq` if it is still queued, stores its result, emits.
  void run(uint64_t seq);
  void emitReady();
  // Keeps the emitted buffers for later jobs (under the lock).
  void recycle(std::vector<SealResult>& batch);

  SealPool& pool_;
  SealEmit emit_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable quiet_;
  std::vector<Slot> slots_;
  uint64_t head_ = 0;  // oldest job not yet emitted
  uint64_t tail_ = 0;  // next job's place
  unsigned running_ = 0;
  bool emitting_ = false;
  std::thread::id emitter_;
  bool closed_ = false;
  uint64_t failed_ = 0;
  std::chrono::steady_clock::time_point lastHandIn_{};
  std::vector<SealResult> batch_;
  std::vector<std::string> spare_;
};

}  // namespace kiv
