// Sealing and opening of tunnel datagrams on every core, in order.
//
// A SealPool is a bounded set of worker threads that run posted tasks: post()
// hands a task to the workers and returns at once. OrderedLane runs whole
// batches (the packets a device read or a joined receive brought at once)
// that way, several at a time, so that the thread that reads packets never
// waits for them to be sealed. A machine with one processor has no workers,
// and post() refuses every task: the caller runs it.
//
// Keys: the pool holds nothing of a task after it has run; a batch carries its
// keys by reference (a session's channel cipher, one prepared cipher per
// slot), so a session that wipes its key leaves none behind on a worker.
//
// Workers that run out of tasks look for more for a few microseconds before
// they sleep: a batch that arrives meanwhile costs no wake-up, which on a
// loaded machine can take longer than sealing the batch. A posted task is
// handed to a sleeping worker only when the workers awake (running or
// looking) are fewer than the tasks queued, so that a flow uses as many
// workers as it keeps busy.
//
// Locks: the pool's lock alone, never held while a task runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace kiv {

struct SealPoolOptions {
  static constexpr unsigned kFromMachine = ~0u;
  // Worker threads; kFromMachine sizes them from the machine's processors
  // (workersFor). 0 makes no threads: callers run every task themselves.
  unsigned workers = kFromMachine;
};

class SealPool {
 public:
  static constexpr unsigned kMaxWorkers = 8;
  // The slots a task runs under: 0 for the threads that call the pool, one per worker.
  static constexpr size_t kSlots = kMaxWorkers + 1;

  explicit SealPool(SealPoolOptions options = SealPoolOptions());
  // Stops the workers once they have run the tasks queued.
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

 private:
  friend struct SealPoolThreads;
  struct Task {
    TaskCall call;
    void* arg;
  };
  bool takeTask(Task& task);
  void workLoop(size_t slot);

  std::vector<void*> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;          // guarded by mutex_
  bool stopping_ = false;           // guarded by mutex_
  std::atomic<size_t> queued_{0};   // queue_'s length, read without the lock by spinning workers
  std::atomic<size_t> spinning_{0}; // workers looking for a task before they sleep
  std::atomic<size_t> running_{0};  // workers running a task
};

}  // namespace kiv
