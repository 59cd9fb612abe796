/*
 * Starts threads and ends them together through one manual-reset event, which stays set for every
 * waiter once requestStop() is called. Call that before join(), which only waits.
 */
#include "kivnet/thread_group.h"

#include <algorithm>
#include <stdexcept>

#include "kivnet/function_thread.h"

namespace kiv {

ThreadGroup::ThreadGroup() : stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!stopEvent_) throw std::runtime_error("cannot create a stop event");
}

void ThreadGroup::start(std::function<void()> body) {
  ScopedHandle thread(startFunctionThread(std::move(body)));
  if (!thread) throw std::runtime_error("cannot start a thread");
  std::lock_guard<std::mutex> lock(mutex_);
  // Drops the handles of threads that have ended, so the list does not grow with every start.
  threads_.erase(std::remove_if(threads_.begin(), threads_.end(),
                                [](const ScopedHandle& t) { return WaitForSingleObject(t.get(), 0) == WAIT_OBJECT_0; }),
                 threads_.end());
  threads_.push_back(std::move(thread));
}

void ThreadGroup::requestStop() { SetEvent(stopEvent_.get()); }

bool ThreadGroup::waitForStop(DWORD ms) const { return WaitForSingleObject(stopEvent_.get(), ms) == WAIT_OBJECT_0; }

bool ThreadGroup::join(DWORD perThreadMs) {
  bool allEnded = true;
  // Repeats until the list is empty, as a thread being waited for may start another. The limit
  // applies per thread: three stuck threads at 15000 ms take 45 seconds.
  for (;;) {
    std::vector<ScopedHandle> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threads.swap(threads_);
    }
    if (threads.empty()) return allEnded;
    for (const ScopedHandle& thread : threads) {
      if (WaitForSingleObject(thread.get(), perThreadMs) != WAIT_OBJECT_0) allEnded = false;
    }
  }
}

}  // namespace kiv
