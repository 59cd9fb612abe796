#include "kivnet/allot_worker_state.h"

#include <stdexcept>

namespace kiv {

AllotWorkerState::AllotWorkerState() : workerExited_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!workerExited_) throw std::runtime_error("AllotWorkerState: cannot create its event");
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
  if (workers_.load() == 0) return true;
  // Wakes a worker that waits for a command; it sees the flag and ends.
  commands_.push(std::string());
  return WaitForSingleObject(workerExited_.get(), timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace kiv
