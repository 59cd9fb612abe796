// A wall clock (ms since 1970) for the code under test that only the test
// moves, and whose every read wakes the test's waits. Code that decides by
// the time reads it, so a test waits until the code has looked at the new
// time, or until a state the code changes where it reads the clock holds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kivtest {

class WatchedClock {
 public:
  explicit WatchedClock(uint64_t startMs = 1700000000000ull);
  // One that follows the library's clock, moved on by what the test adds.
  static WatchedClock followingWall();

  // For the options' nowMs; stays valid however long the reader lives.
  std::function<uint64_t()> source() const;
  uint64_t nowMs() const;
  void advanceMs(uint64_t ms);

  // True once the clock was read `count` times since the last advance;
  // false when 10 s ran out first.
  bool readSinceAdvance(uint64_t count) const;
  // True once `condition` holds: asked at once and again after each read of
  // the clock; false when `ms` ran out first. `condition` runs without the
  // clock's lock, so it may ask the code that reads the clock.
  bool waitUntil(long long ms, const std::function<bool()>& condition) const;

  // The calling thread's next read of the clock waits, holding that thread
  // where it stands, until release(); other threads read on as before.
  void holdThisThreadsNextRead();
  // True once the held thread waits in its read; false when 10 s ran out first.
  bool holdsARead() const;
  void release();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable read;
    bool wall = false;            // set before the first read
    uint64_t ms = 0;              // guarded by mutex; added to the library's clock when wall
    uint64_t reads = 0;           // guarded by mutex
    uint64_t readsAtAdvance = 0;  // guarded by mutex
    std::thread::id heldThread;   // guarded by mutex; none when no read is to be held
    bool holding = false;         // guarded by mutex
  };
  static uint64_t readLocked(const State& state);

  std::shared_ptr<State> state_;
};

}  // namespace kivtest
