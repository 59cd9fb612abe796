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
// post() hands a task to the workers and returns at once: OrderedLane runs
// whole batches that way, several at a time, so that the thread that reads
// packets never waits for them to be sealed.
//
// Workers that run out of tasks look for more for a few microseconds before
// they sleep: a batch that arrives meanwhile costs no wake-up, which on a
// loaded machine can take longer than sealing the batch. A posted task is
// handed to a sleeping worker only when the workers awake (running or
// looking) are fewer than the tasks queued, so that a flow uses as many
// workers as it keeps busy; forEachChunk's shares wake every worker they need.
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

  // Held by a task's thread while it waits for other tasks to run (a full
  // lane, a drain): that worker no longer counts as one that will take the
  // tasks queued, and sleeping workers are woken for them. Does nothing on a
  // thread that is not running one of this pool's tasks.
  class Waiting {
   public:
    explicit Waiting(SealPool& pool);
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    SealPool* pool_;  // null when the thread is no worker of the pool
  };

  // A task: called once as call(arg, slot) on a worker, where slot (1 to
  // kMaxWorkers) is the worker's own, so that a task may use state of its own
  // per slot; slot 0 is left to the threads that call the pool.
  using TaskCall = void (*)(void* arg, size_t slot);
  // Runs the task on a worker and returns at once; false, and the task not
  // run, when the pool has no workers or is stopping.
  bool post(TaskCall call, void* arg);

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
  struct Task {
    TaskCall call;
    void* arg;
  };
  size_t chunksFor(size_t count, size_t minChunk) const;
  void runChunks(size_t count, size_t chunks, void* work, ChunkCall call);
  // Queues tasks and wakes as many sleeping workers as no spinning one will take, nor, with
  // `runningTake`, a running one once it is done.
  size_t queueTasks(const Task& task, size_t copies, bool runningTake);
  bool takeTask(Task& task);
  // One forEachChunk call; lives on its caller's stack.
  struct Batch {
    void* work;
    ChunkCall call;
    size_t count;
    size_t chunkSize;
    size_t chunks;
    std::atomic<size_t> next{0};
    SealPool* pool = nullptr;
    unsigned helpers = 0;  // shares queued or running; guarded by mutex_
  };
  static void help(Batch& batch);
  static void helpTask(void* batch, size_t slot);
  void workLoop(size_t slot);

  std::vector<void*> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable batchDone_;
  std::deque<Task> queue_;          // guarded by mutex_
  bool stopping_ = false;           // guarded by mutex_
  std::atomic<size_t> queued_{0};   // queue_'s length, read without the lock by spinning workers
  std::atomic<size_t> spinning_{0}; // workers looking for a task before they sleep
  std::atomic<size_t> running_{0};  // workers running a task
};

}  // namespace kiv
