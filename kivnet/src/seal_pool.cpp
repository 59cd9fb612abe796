#include "kivnet/seal_pool.h"

#include <windows.h>

#include <algorithm>
#include <utility>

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

SealPool::SealPool(SealPoolOptions options) : options_(std::move(options)) {
  unsigned workers = options_.workers;
  if (workers == SealPoolOptions::kFromMachine) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    workers = workersFor(unsigned(info.dwNumberOfProcessors));
  }
  for (unsigned i = 0; i < workers; ++i) {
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

std::shared_ptr<SealLane> SealPool::openLane(SealEmit emit) {
  return std::make_shared<SealLane>(*this, std::move(emit), std::max<size_t>(options_.laneCapacity, 1));
}

void SealPool::help(Batch& batch) {
  for (;;) {
    const size_t chunk = batch.next.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= batch.chunks) return;
    const size_t begin = chunk * batch.chunkSize;
    (*batch.work)(chunk, begin, std::min(batch.count, begin + batch.chunkSize));
  }
}

void SealPool::forEachChunk(size_t count, size_t minChunk, const ChunkWork& work) {
  if (count == 0) return;
  size_t chunks = std::min({(count + std::max<size_t>(minChunk, 1) - 1) / std::max<size_t>(minChunk, 1),
                            size_t(threads_.size()) + 1, kMaxChunks});
  if (chunks <= 1) {
    work(0, 0, count);
    return;
  }
  Batch batch;
  batch.work = &work;
  batch.count = count;
  batch.chunkSize = (count + chunks - 1) / chunks;
  // Rounding up can leave the last chunks empty.
  batch.chunks = (count + batch.chunkSize - 1) / batch.chunkSize;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      chunks = 0;
    } else {
      for (size_t i = 1; i < batch.chunks; ++i) queue_.push_back(Entry{nullptr, 0, &batch});
    }
  }
  for (size_t i = 1; i < batch.chunks && chunks != 0; ++i) wake_.notify_one();
  help(batch);
  // Entries no worker has taken yet must not outlive the batch; then wait for
  // the workers still running a chunk of it.
  std::unique_lock<std::mutex> lock(mutex_);
  for (auto it = queue_.begin(); it != queue_.end();) {
    it = it->batch == &batch ? queue_.erase(it) : it + 1;
  }
  batchDone_.wait(lock, [&] { return batch.helpers == 0; });
}

bool SealPool::dispatch(const std::shared_ptr<SealLane>& lane, uint64_t seq, bool laneQuiet) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (threads_.empty() || stopping_) return false;
  if (laneQuiet && options_.runInlineWhenQuiet && busy_ == 0 && queue_.empty()) return false;
  queue_.push_back(Entry{lane, seq});
  if (sleeping_ > 0) wake_.notify_one();
  return true;
}

void SealPool::workLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (queue_.empty() && !stopping_) {
      ++sleeping_;
      wake_.wait(lock);
      --sleeping_;
    }
    if (queue_.empty()) return;
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    if (entry.batch != nullptr) {
      Batch& batch = *entry.batch;
      ++batch.helpers;
      lock.unlock();
      help(batch);
      lock.lock();
      --busy_;
      if (--batch.helpers == 0) batchDone_.notify_all();
      continue;
    }
    lock.unlock();
    entry.lane->run(entry.seq);
    // The entry may hold the lane's last reference: let it go unlocked.
    entry.lane.reset();
    lock.lock();
    --busy_;
  }
}

SealLane::SealLane(SealPool& pool, SealEmit emit, size_t capacity)
    : pool_(pool), emit_(std::move(emit)), slots_(capacity) {}

SealLane::~SealLane() { close(); }

bool SealLane::submit(SealJob job) { return hand(job, true); }

bool SealLane::trySubmit(SealJob job) { return hand(job, false); }

bool SealLane::hand(SealJob& job, bool wait) {
  uint64_t seq;
  bool quiet;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!closed_ && tail_ - head_ >= slots_.size()) {
      if (!wait) return false;
      room_.wait(lock);
    }
    if (closed_) return false;
    auto now = std::chrono::steady_clock::now();
    quiet = head_ == tail_ && now - lastHandIn_ >= SealPool::kQuietGap;
    lastHandIn_ = now;
    seq = tail_++;
    Slot& s = slot(seq);
    s.state = SlotState::Queued;
    s.seq = seq;
    s.job = std::move(job);
  }
  if (!pool_.dispatch(shared_from_this(), seq, quiet)) run(seq);
  return true;
}

void SealLane::run(uint64_t seq) {
  SealJob job;
  SealResult result;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slot(seq);
    // Discarded by close meanwhile.
    if (s.seq != seq || s.state != SlotState::Queued) return;
    s.state = SlotState::Running;
    job = std::move(s.job);
    ++running_;
    if (!spare_.empty()) {
      result.bytes.swap(spare_.back());
      spare_.pop_back();
    }
  }
  bool failed = false;
  try {
    job(result);
  } catch (...) {
    failed = true;
  }
  // The job's references (its key) go before close can see it finished.
  job = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    if (failed) ++failed_;
    if (closed_) {
      quiet_.notify_all();
      return;
    }
    Slot& s = slot(seq);
    if (!failed) s.result = std::move(result);
    s.state = SlotState::Done;
  }
  if (pool_.options_.jobStored) pool_.options_.jobStored(seq);
  emitReady();
}

void SealLane::emitReady() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (emitting_ || closed_) return;
  emitting_ = true;
  emitter_ = std::this_thread::get_id();
  std::vector<SealResult> batch;
  batch.swap(batch_);
  while (!closed_) {
    batch.clear();
    uint64_t before = head_;
    while (head_ != tail_) {
      Slot& s = slot(head_);
      if (s.state != SlotState::Done) break;
      if (!s.result.bytes.empty()) batch.push_back(std::move(s.result));
      s.result = SealResult();
      s.state = SlotState::Free;
      ++head_;
    }
    if (head_ == before) break;
    room_.notify_all();
    quiet_.notify_all();
    if (batch.empty()) continue;
    lock.unlock();
    emit_(batch);
    lock.lock();
    recycle(batch);
  }
  batch.clear();
  batch_.swap(batch);
  emitting_ = false;
  emitter_ = std::thread::id();
  quiet_.notify_all();
}

void SealLane::recycle(std::vector<SealResult>& batch) {
  for (SealResult& r : batch) {
    if (r.bytes.capacity() == 0 || spare_.size() >= slots_.size()) continue;
    r.bytes.clear();
    spare_.push_back(std::move(r.bytes));
  }
}

void SealLane::close() {
  std::vector<SealJob> discarded;
  std::unique_lock<std::mutex> lock(mutex_);
  closed_ = true;
  for (uint64_t seq = head_; seq != tail_; ++seq) {
    Slot& s = slot(seq);
    if (s.state == SlotState::Queued) {
      discarded.push_back(std::move(s.job));
      s.job = nullptr;
      s.state = SlotState::Free;
    } else if (s.state == SlotState::Done) {
      s.result = SealResult();
      s.state = SlotState::Free;
    }
  }
  room_.notify_all();
  spare_.clear();
  // The discarded jobs' references go at once, outside the lock, while the
  // running ones finish.
  lock.unlock();
  discarded.clear();
  lock.lock();
  const std::thread::id self = std::this_thread::get_id();
  quiet_.wait(lock, [&] { return running_ == 0 && (!emitting_ || emitter_ == self); });
}

void SealLane::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t until = tail_;
  quiet_.wait(lock, [&] { return closed_ ? running_ == 0 && !emitting_ : head_ >= until && !emitting_; });
}

bool SealLane::closing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

uint64_t SealLane::failedJobs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

}  // namespace kiv
