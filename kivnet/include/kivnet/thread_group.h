// The threads an owner starts and the event that tells them to stop. Every
// thread handle is owned by a ScopedHandle from the moment the thread runs,
// so none is leaked by a path that forgets it; ended threads are forgotten
// as new ones start, so owners that start threads again and again keep only
// the live ones.
// Threads: any (start, waitForStop); the owner's shutdown (requestStop, join).
// Lock: mutex_, a leaf: nothing is called while it is held.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <vector>

#include "handles/scoped_handle.h"

namespace kiv {

class ThreadGroup {
 public:
  // Throws std::runtime_error when the stop event cannot be made.
  ThreadGroup();
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Runs `body` on a thread of its own; throws std::runtime_error when no
  // thread could be made (the body is then discarded).
  void start(std::function<void()> body);
  // Wakes every wait of waitForStop, now and later.
  void requestStop();
  // Waits up to `ms`; true when a stop was requested.
  bool waitForStop(DWORD ms) const;
  HANDLE stopEvent() const { return stopEvent_.get(); }
  // Waits for every thread, including those started meanwhile, up to
  // `perThreadMs` each. False when one did not end in time: its handle is
  // closed all the same, and the thread ends by itself later.
  bool join(DWORD perThreadMs);

 private:
  ScopedHandle stopEvent_;
  std::mutex mutex_;
  std::vector<ScopedHandle> threads_;  // guarded by mutex_
};

}  // namespace kiv
