/*
 * Keeps a time the test can set, a count of reads and a hold request in one State, guarded by one
 * mutex and shared with the functions that source() gives out. Each read through such a function
 * is counted and wakes the waits, which compare counts to learn whether the code under test has
 * looked at the time. nowMs() counts nothing, so a test can look without ending its own waits.
 */
#include "watched_clock.h"

#include <chrono>

#include "kivnet/clock.h"

namespace kivtest {

WatchedClock::WatchedClock(uint64_t startMs) : state_(std::make_shared<State>()) { state_->ms = startMs; }

WatchedClock WatchedClock::followingWall() {
  WatchedClock clock(0);
  clock.state_->wall = true;
  return clock;
}

uint64_t WatchedClock::readLocked(const State& state) {
  return state.wall ? kiv::nowMicros() / 1000 + state.ms : state.ms;
}

std::function<uint64_t()> WatchedClock::source() const {
  std::shared_ptr<State> state = state_;
  return [state] {
    uint64_t ms = 0;
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      if (state->heldThread == std::this_thread::get_id()) {
        state->holding = true;
        state->read.notify_all();
        // The wait lets go of the mutex, so other threads read on. The time is taken after it, so
        // a held read returns what advanceMs() set meanwhile.
        state->read.wait(lock, [&] { return state->heldThread != std::this_thread::get_id(); });
        state->holding = false;
      }
      ++state->reads;
      ms = readLocked(*state);
    }
    state->read.notify_all();
    return ms;
  };
}

uint64_t WatchedClock::nowMs() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return readLocked(*state_);
}

void WatchedClock::advanceMs(uint64_t ms) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->ms += ms;
  // With 5 reads by now, readSinceAdvance(2) holds from the 7th.
  state_->readsAtAdvance = state_->reads;
}

bool WatchedClock::readSinceAdvance(uint64_t count) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->read.wait_for(lock, std::chrono::seconds(10),
                               [&] { return state_->reads - state_->readsAtAdvance >= count; });
}

void WatchedClock::holdThisThreadsNextRead() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->heldThread = std::this_thread::get_id();
}

bool WatchedClock::holdsARead() const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->read.wait_for(lock, std::chrono::seconds(10), [&] { return state_->holding; });
}

void WatchedClock::release() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->heldThread = std::thread::id();
  }
  state_->read.notify_all();
}

bool WatchedClock::waitUntil(long long ms, const std::function<bool()>& condition) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock<std::mutex> lock(state_->mutex);
  for (;;) {
    // Noted before the condition is asked: a read that slips in while the lock is open then ends
    // the wait at once.
    const uint64_t seen = state_->reads;
    lock.unlock();
    if (condition()) return true;
    lock.lock();
    if (!state_->read.wait_until(lock, deadline, [&] { return state_->reads != seen; })) {
      lock.unlock();
      // Asked a last time, for a condition that came true without a read.
      return condition();
    }
  }
}

}  // namespace kivtest
