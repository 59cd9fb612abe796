#include "kivnet/allot_worker_state.h"

#include <stdexcept>

namespace kiv {

AllotWorkerState::AllotWorkerState()
    : workerExited_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      stopRequested_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!workerExited_ || !stopRequested_) throw std::runtime_error("AllotWorkerState: cannot create its events");
}

void AllotWorkerState::enter() {
  ++workers_;
  ResetEvent(workerExited_.get());
}

void AllotWorkerState::leave() {
  if (--workers_ == 0) SetEvent(workerExited_.get());
}

bool AllotWorkerState::stop(DWORD timeoutMs) {
  // Set even when no worker runs yet, so that one started late ends at once.
  stopping_ = true;
  SetEvent(stopRequested_.get());
  sessions_.stop();
  if (workers_.load() == 0) return true;
  // Wakes a worker that waits for a command; it sees the flag and ends.
  commands_.push(std::string());
  return WaitForSingleObject(workerExited_.get(), timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace kiv

namespace kiv {

bool AllotWorkerState::waitForStop(DWORD ms) const {
  return WaitForSingleObject(stopRequested_.get(), ms) == WAIT_OBJECT_0 || stopping_.load();
}

}  // namespace kiv
