#include "kivnet/ordered_lane.h"

#include "kivnet/receive_batch.h"

#include <utility>

namespace kiv {

OrderedLane::OrderedLane(SealPool& pool, size_t depth) : pool_(pool), depth_(depth == 0 ? 1 : depth) {}

OrderedLane::~OrderedLane() { drain(); }

std::unique_ptr<OrderedLane::Job> OrderedLane::takeSpare() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spares_.empty()) return nullptr;
  std::unique_ptr<Job> spare = std::move(spares_.back());
  spares_.pop_back();
  return spare;
}

bool OrderedLane::busy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !inFlight_.empty();
}

void OrderedLane::submit(std::unique_ptr<Job> job, bool here) {
  Job* const raw = job.get();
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
    inFlight_.push_back(std::move(job));
  }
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
  // Another thread finishing the lane's jobs will come to this one in turn.
  if (finishing_) return;
  finishing_ = true;
  finisher_ = std::this_thread::get_id();
  while (!inFlight_.empty() && inFlight_.front()->done_) {
    std::unique_ptr<Job> oldest = std::move(inFlight_.front());
    inFlight_.pop_front();
    lock.unlock();
    oldest->finish();
    lock.lock();
    if (spares_.size() < depth_) spares_.push_back(std::move(oldest));
    if (waiting_ != 0) finished_.notify_all();
  }
  finishing_ = false;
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
