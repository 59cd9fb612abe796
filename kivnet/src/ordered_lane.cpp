#include "kivnet/ordered_lane.h"

#include <algorithm>
#include <utility>

#include "kivnet/receive_batch.h"

namespace kiv {

OrderedLane::OrderedLane(SealPool& pool, size_t depth) : pool_(pool), depth_(depth == 0 ? 1 : depth) {}

OrderedLane::~OrderedLane() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!finishing_ || finisher_ != std::this_thread::get_id()) {
    lock.unlock();
    drain();
    return;
  }
  // Destroyed from a job's finish(): what the jobs behind it would finish into goes with the
  // lane, so they are dropped, once no worker runs them; the finishing loop on this thread's
  // stack leaves without touching the lane again.
  waitRunsEnded(lock);
  *finisherLeaves_ = true;
  std::deque<std::unique_ptr<Job>> dropped;
  dropped.swap(inFlight_);
  lock.unlock();
}

void OrderedLane::waitRunsEnded(std::unique_lock<std::mutex>& lock) {
  SealPool::Waiting waiting(pool_);
  ++waiting_;
  finished_.wait(lock, [&] {
    return std::all_of(inFlight_.begin(), inFlight_.end(), [](const std::unique_ptr<Job>& job) { return job->done_; });
  });
  --waiting_;
}

std::unique_ptr<OrderedLane::Job> OrderedLane::takeSpare(LaneNeed* recentNeed) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (recentNeed != nullptr) *recentNeed = needBefore_.atLeast(needNow_);
  if (spares_.empty()) return nullptr;
  std::unique_ptr<Job> spare = std::move(spares_.back());
  spares_.pop_back();
  return spare;
}

bool OrderedLane::lookForQuiet() {
  std::vector<std::unique_ptr<Job>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool busy = submittedSinceLook_ || !inFlight_.empty();
    submittedSinceLook_ = false;
    if (busy) return true;
    dropped.swap(spares_);
    needNow_ = needBefore_ = LaneNeed{};
    batchesInSpan_ = 0;
  }
  return false;
}

void OrderedLane::noteNeedLocked(const LaneNeed& need, std::vector<std::unique_ptr<Job>>& dropped) {
  needNow_ = needNow_.atLeast(need);
  if (++batchesInSpan_ < kNeedSpan) return;
  // A flow that needs far less than the span before gives the spares' rooms back.
  if (LaneNeed::farAbove(needBefore_.items, needNow_.items)) dropped.swap(spares_);
  needBefore_ = needNow_;
  needNow_ = LaneNeed{};
  batchesInSpan_ = 0;
}

bool OrderedLane::busy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !inFlight_.empty();
}

void OrderedLane::submit(std::unique_ptr<Job> job, bool here, LaneNeed need) {
  Job* const raw = job.get();
  std::vector<std::unique_ptr<Job>> dropped;  // freed outside the lock
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (inFlight_.size() >= depth_) {
      SealPool::Waiting waiting(pool_);
      ++waiting_;
      finished_.wait(lock, [&] { return inFlight_.size() < depth_; });
      --waiting_;
    }
    raw->lane_ = this;
    raw->done_ = false;
    submittedSinceLook_ = true;
    noteNeedLocked(need, dropped);
    inFlight_.push_back(std::move(job));
  }
  dropped.clear();
  if (here || !pool_.post(&OrderedLane::runTask, raw)) runTask(raw, 0);
}

void OrderedLane::runTask(void* job, size_t slot) {
  Job* const raw = static_cast<Job*>(job);
  raw->run(slot);
  // The receivers of what the jobs this thread finishes deliver hear that their batches are
  // done once it has left the lane: their work for them (a write of the device) then runs
  // beside the next jobs' finishing on another thread instead of holding it up.
  ReceiveBatch::HoldDone done;
  raw->lane_->completed(raw);
}

void OrderedLane::completed(Job* job) {
  std::unique_lock<std::mutex> lock(mutex_);
  job->done_ = true;
  // Another thread finishing the lane's jobs will come to this one in turn; a destruction on
  // that thread may be waiting for this run to end.
  if (finishing_) {
    if (waiting_ != 0) finished_.notify_all();
    return;
  }
  finishing_ = true;
  finisher_ = std::this_thread::get_id();
  bool laneGone = false;
  finisherLeaves_ = &laneGone;
  while (!inFlight_.empty() && inFlight_.front()->done_) {
    std::unique_ptr<Job> oldest = std::move(inFlight_.front());
    inFlight_.pop_front();
    lock.unlock();
    oldest->finish();
    if (laneGone) return;  // the finish destroyed the lane
    lock.lock();
    // Jobs beyond the spares are freed here, outside the lock.
    if (spares_.size() < kSpares) spares_.push_back(std::move(oldest));
    if (waiting_ != 0) finished_.notify_all();
    if (oldest) {
      lock.unlock();
      oldest.reset();
      lock.lock();
    }
  }
  finishing_ = false;
  finisherLeaves_ = nullptr;
  if (waiting_ != 0) finished_.notify_all();
}

void OrderedLane::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (finishing_ && finisher_ == std::this_thread::get_id()) return;
  SealPool::Waiting waiting(pool_);
  ++waiting_;
  finished_.wait(lock, [&] { return inFlight_.empty() && !finishing_; });
  --waiting_;
}

}  // namespace kiv
