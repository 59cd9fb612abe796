#include "kivnet/seal_pool.h"

#include <windows.h>

#include <algorithm>

namespace kiv {

struct SealPoolThreads {
  static DWORD WINAPI main(LPVOID self) {
    static_cast<SealPool*>(self)->workLoop();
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
    HANDLE thread = CreateThread(nullptr, 0, &SealPoolThreads::main, this, 0, nullptr);
    // Fewer workers only cost speed; with none the callers do the work.
    if (thread != nullptr) threads_.push_back(thread);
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

void SealPool::help(Batch& batch) {
  for (;;) {
    const size_t chunk = batch.next.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= batch.chunks) return;
    const size_t begin = chunk * batch.chunkSize;
    batch.call(batch.work, chunk, begin, std::min(batch.count, begin + batch.chunkSize));
  }
}

size_t SealPool::chunksFor(size_t count, size_t minChunk) const {
  const size_t least = std::max<size_t>(minChunk, 1);
  return std::min({(count + least - 1) / least, threads_.size() + 1, kMaxChunks});
}

void SealPool::runChunks(size_t count, size_t chunks, void* work, ChunkCall call) {
  Batch batch;
  batch.work = work;
  batch.call = call;
  batch.count = count;
  batch.chunkSize = (count + chunks - 1) / chunks;
  // Rounding up can leave the last chunks empty.
  batch.chunks = (count + batch.chunkSize - 1) / batch.chunkSize;
  size_t offered = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      for (size_t i = 1; i < batch.chunks; ++i) queue_.push_back(&batch);
      offered = batch.chunks - 1;
    }
  }
  for (size_t i = 0; i < offered; ++i) wake_.notify_one();
  help(batch);
  // Shares no worker has taken yet must not outlive the batch; then wait for
  // the workers still running a chunk of it.
  std::unique_lock<std::mutex> lock(mutex_);
  queue_.erase(std::remove(queue_.begin(), queue_.end(), &batch), queue_.end());
  batchDone_.wait(lock, [&] { return batch.helpers == 0; });
}

void SealPool::workLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    Batch& batch = *queue_.front();
    queue_.pop_front();
    ++batch.helpers;
    lock.unlock();
    help(batch);
    lock.lock();
    if (--batch.helpers == 0) batchDone_.notify_all();
  }
}

}  // namespace kiv
