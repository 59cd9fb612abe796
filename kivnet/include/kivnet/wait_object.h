// A one-shot signal that one thread waits for with a time limit.
// Thread: any thread signals, one waits; no lock (an atomic flag and an event).
#pragma once

#include <windows.h>

#include <atomic>

#include "handles/scoped_handle.h"

namespace kiv {

class WaitObject {
 public:
  WaitObject();
  WaitObject(const WaitObject&) = delete;
  WaitObject& operator=(const WaitObject&) = delete;

  void signal();
  bool signalled() const { return signalled_.load(std::memory_order_acquire); }
  // WAIT_OBJECT_0 once signalled (at once when it already is), else what the
  // wait gave (WAIT_TIMEOUT, 258, when the time ran out).
  DWORD wait(DWORD milliseconds);

 private:
  std::atomic<bool> signalled_{false};
  const ScopedHandle event_;
};

}  // namespace kiv
