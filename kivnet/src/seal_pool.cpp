#include "kivnet/seal_pool.h"

#include <windows.h>

#include <algorithm>
#include <memory>

namespace kiv {

namespace {

// How long a worker out of tasks looks for more before it sleeps, in
// performance-counter time: about the gap between two batches of a busy tunnel.
LONGLONG spinTicks() {
  static const LONGLONG ticks = [] {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return LONGLONG(0);
    return LONGLONG(frequency.QuadPart / 50000);  // 20 us
  }();
  return ticks;
}

// The pool whose task the calling thread runs, if any.
thread_local SealPool* tTaskOf = nullptr;

LONGLONG performanceNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

}  // namespace

struct SealPoolThreads {
  struct Start {
    SealPool* pool;
    size_t slot;
  };
  static DWORD WINAPI main(LPVOID start) {
    const std::unique_ptr<Start> begun(static_cast<Start*>(start));  // handed over by the pool
    begun->pool->workLoop(begun->slot);
    return 0;
  }
};

unsigned SealPool::workersFor(unsigned processors) {
  if (processors <= 1) return 0;
  return std::min(processors, kMaxWorkers);
}

SealPool::SealPool(SealPoolOptions options) {
  unsigned workers = options.workers;
  if (workers == SealPoolOptions::kFromMachine) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    workers = workersFor(unsigned(info.dwNumberOfProcessors));
  }
  for (unsigned i = 0; i < std::min(workers, kMaxWorkers); ++i) {
    auto start = std::make_unique<SealPoolThreads::Start>(SealPoolThreads::Start{this, threads_.size() + 1});
    HANDLE thread = CreateThread(nullptr, 0, &SealPoolThreads::main, start.get(), 0, nullptr);
    // Fewer workers only cost speed; with none the callers do the work.
    if (thread == nullptr) continue;
    start.release();  // the thread frees it
    threads_.push_back(thread);
  }
}

SealPool::~SealPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (void* thread : threads_) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

SealPool& SealPool::shared() {
  static SealPool* pool = new SealPool();  // never freed: its workers may still run as static objects go
  return *pool;
}

SealPool::Waiting::Waiting(SealPool& pool) : pool_(tTaskOf == &pool ? &pool : nullptr) {
  if (pool_ == nullptr) return;
  size_t wake = 0;
  {
    std::lock_guard<std::mutex> lock(pool_->mutex_);
    pool_->running_.fetch_sub(1);
    const size_t awake = pool_->spinning_.load() + pool_->running_.load();
    const size_t queued = pool_->queue_.size();
    wake = queued > awake ? queued - awake : 0;
  }
  for (size_t i = 0; i < wake; ++i) pool_->wake_.notify_one();
}

SealPool::Waiting::~Waiting() {
  if (pool_ != nullptr) pool_->running_.fetch_add(1);
}

bool SealPool::post(TaskCall call, void* arg) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || threads_.empty()) return false;
    queue_.push_back(Task{call, arg});
    const size_t queued = queued_.fetch_add(1) + 1;
    // A spinning worker finds its task without a wake-up, and so may a running one once its
    // task is done: a sleeping one is woken only for a task beyond them. On a busy flow the
    // tasks then gather on the workers already awake, instead of waking a sleeping one (which
    // in a virtual machine costs more than sealing a batch) for each.
    wake = queued > spinning_.load() + running_.load();
  }
  if (wake) wake_.notify_one();
  return true;
}

bool SealPool::takeTask(Task& task) {
  if (queue_.empty()) return false;
  task = queue_.front();
  queue_.pop_front();
  queued_.fetch_sub(1);
  return true;
}

void SealPool::workLoop(size_t slot) {
  spinning_.fetch_add(1);
  // Looking pays only where tasks come closer together than a sleep and a wake-up take: a
  // look that finds nothing halves the next one, one that finds a task restores it.
  LONGLONG spin = spinTicks();
  for (;;) {
    const LONGLONG until = performanceNow() + spin;
    bool found = false;
    for (unsigned spins = 0;; ++spins) {
      if (queued_.load(std::memory_order_relaxed) != 0) {
        found = true;
        break;
      }
      YieldProcessor();
      if ((spins & 63) == 63 && performanceNow() >= until) break;
    }
    spin = found ? spinTicks() : spin / 2;
    spinning_.fetch_sub(1);
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
      if (!takeTask(task)) return;
      running_.fetch_add(1);
    }
    tTaskOf = this;
    task.call(task.arg, slot);
    tTaskOf = nullptr;
    // Spinning before it stops running: a task queued in between wakes nobody, and this
    // worker finds it.
    spinning_.fetch_add(1);
    running_.fetch_sub(1);
  }
}

}  // namespace kiv
