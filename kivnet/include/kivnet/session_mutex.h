// The session's lock: one recursive mutex (a handler that holds it calls
// operations that take it again), and the completions gathered while it was
// held, run by the outermost holder once it has released it. Callbacks of
// callers and the data-channel receivers therefore never run under the lock
// and may call back into the session or wait for a thread that does.
//
// Lock order: this lock comes first; under it a session may take a channel
// cipher's lock, the FEC lock, the reliable-channel manager's lock, its
// owner's queue lock, the resend manager's lock and the log lock.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "kivnet/session_log.h"

namespace kiv {
namespace udpcomm {

class SessionMutex {
 public:
  using Completion = std::function<void()>;

  // Completions that throw are logged to `log` and the next still runs.
  explicit SessionMutex(SessionLog& log) : log_(log) {}
  SessionMutex(const SessionMutex&) = delete;
  SessionMutex& operator=(const SessionMutex&) = delete;

  void lock();
  // The outermost unlock runs what was deferred, after releasing.
  void unlock();
  // Lock held.
  void defer(Completion completion);

 private:
  void run(std::vector<Completion>& completions);

  std::recursive_mutex mutex_;
  int depth_ = 0;                         // guarded by mutex_
  std::vector<Completion> completions_;  // guarded by mutex_
  SessionLog& log_;
};

// Holds a SessionMutex for its scope.
class SessionLock {
 public:
  explicit SessionLock(SessionMutex& mutex) : mutex_(mutex) { mutex_.lock(); }
  ~SessionLock() { mutex_.unlock(); }
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

 private:
  SessionMutex& mutex_;
};

}  // namespace udpcomm
}  // namespace kiv
