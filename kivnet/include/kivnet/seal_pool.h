// Sealing and opening of tunnel datagrams on every core, in order.
//
// A SealPool is a bounded set of worker threads. forEachChunk runs one batch
// (the packets a device read or a joined receive brought at once) in chunks on
// the calling thread and on idle workers at once, and returns when every chunk
// has run: the batch pays one hand-off, not one per packet, and its results,
// written by index, keep the caller's order. A machine with one processor has
// no workers, and the caller runs every chunk.
//
// Keys: the pool holds nothing of a batch after forEachChunk returns; the work
// carries its keys by reference (a session's channel cipher, one prepared
// cipher per chunk index), so a session that wipes its key leaves none behind
// on a worker.
//
// Locks: the pool's lock alone, never held while work runs. Work must not
// take a lock that a caller of forEachChunk may hold while it waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <type_traits>
#include <mutex>
#include <vector>

namespace kiv {

struct SealPoolOptions {
  static constexpr unsigned kFromMachine = ~0u;
  // Worker threads; kFromMachine sizes them from the machine's processors
  // (workersFor). 0 runs every chunk on the caller, without threads.
  unsigned workers = kFromMachine;
};

class SealPool {
 public:
  static constexpr unsigned kMaxWorkers = 8;
  // The most chunks forEachChunk makes of one batch: a worker each, and the caller.
  static constexpr size_t kMaxChunks = kMaxWorkers + 1;

  explicit SealPool(SealPoolOptions options = SealPoolOptions());
  // Stops the workers; no forEachChunk may be running.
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

  // Runs `work` over the items [0, count) in chunks of at least `minChunk`
  // items, on the caller and on idle workers at once, and returns when every
  // chunk has run. `chunk` numbers the chunks from 0 (below kMaxChunks), so
  // that work can use state of its own per chunk. Chunks no idle worker takes
  // are run by the caller; without workers it runs them all. `work` must not
  // throw. `work` is called as work(size_t chunk, size_t begin, size_t end).
  template <class Work>
  void forEachChunk(size_t count, size_t minChunk, Work&& work) {
    const size_t chunks = chunksFor(count, minChunk);
    if (chunks <= 1) {
      // One chunk runs here and now: no hand-off, nothing made for it.
      if (count != 0) work(size_t(0), size_t(0), count);
      return;
    }
    using Callable = std::remove_reference_t<Work>;
    runChunks(count, chunks, const_cast<void*>(static_cast<const void*>(&work)),
              [](void* w, size_t chunk, size_t begin, size_t end) { (*static_cast<Callable*>(w))(chunk, begin, end); });
  }

 private:
  friend struct SealPoolThreads;
  using ChunkCall = void (*)(void* work, size_t chunk, size_t begin, size_t end);
  size_t chunksFor(size_t count, size_t minChunk) const;
  void runChunks(size_t count, size_t chunks, void* work, ChunkCall call);
  // One forEachChunk call; lives on its caller's stack.
  struct Batch {
    void* work;
    ChunkCall call;
    size_t count;
    size_t chunkSize;
    size_t chunks;
    std::atomic<size_t> next{0};
    unsigned helpers = 0;  // workers inside help(); guarded by mutex_
  };
  static void help(Batch& batch);
  void workLoop();

  std::vector<void*> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable batchDone_;
  std::deque<Batch*> queue_;  // guarded by mutex_: a share of a batch's chunks each
  bool stopping_ = false;     // guarded by mutex_
};

}  // namespace kiv
