// The per-thread record of the kernel area: thread id, wait state, owned mutexes, and the
// thread object of threads started by CreateThread.
#ifndef HARLUNE_PLATFORM_KERNEL_WAITER_H
#define HARLUNE_PLATFORM_KERNEL_WAITER_H

#include <platform/kernel_object.h>

#include <atomic>

#include "objects.h"

namespace platform {

class Waiter {
 public:
  static constexpr int kIdle = -2;
  static constexpr int kWaiting = -1;
  static constexpr int kTimedOut = -3;

  explicit Waiter(DWORD threadId) : threadId_(threadId) {}
  ~Waiter();
  DWORD threadId() const { return threadId_; }

  // kWaiting while a wait-any is open; whoever moves it to an object's index owns the result.
  std::atomic<int> state_{kIdle};
  // Bumped whenever an object of an open wait-all changes, so the waiter checks again.
  std::atomic<int> recheck_{0};

  // Mutexes owned by this thread (each list entry holds a reference), abandoned when it ends.
  // No lock: the list changes only on this thread, or on the one thread that satisfies a
  // wait of it while it is blocked; the waiter then takes that object's lock to unregister,
  // which orders the change before its own next use of the list.
  MutexObject* ownedHead_ = nullptr;

  // Set for threads started by CreateThread: signalled once the thread has ended.
  Ref<ThreadObject> thread_;

 private:
  const DWORD threadId_;
};

DWORD nextThreadId();
// Makes w the calling thread's record; used first thing by threads that CreateThread starts.
void bindCurrentWaiter(Waiter* w);

}  // namespace platform

#endif
