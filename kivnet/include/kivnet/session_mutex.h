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
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivnet/callbacks.h"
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
  // A received packet for `receiver`, handed over once the lock is released
  // (lock held). Deliveries and completions run in the order they were deferred.
  void deferDelivery(std::shared_ptr<KivDataChannelBase> receiver, int channel, std::string packet);
  // The same for a packet that stays where it is until this holder's unlock
  // has run it: only while heldOnce(), so that the unlock is the outermost.
  void deferLentDelivery(std::shared_ptr<KivDataChannelBase> receiver, int channel, const std::string& packet);
  // Whether the caller holds the lock once, not inside another hold (lock held).
  bool heldOnce() const { return depth_ == 1; }

 private:
  // A completion, or a delivery where `receiver` is set: a batch of received
  // packets defers one each, and a delivery costs no allocation of its own.
  struct Deferred {
    Completion call;
    std::shared_ptr<KivDataChannelBase> receiver;
    int channel = 0;
    std::string owned;                    // the packet, when the delivery holds it
    const std::string* packet = nullptr;  // a lent packet, or null for `owned`
  };
  void run(std::vector<Deferred>& completions);

  std::recursive_mutex mutex_;
  int depth_ = 0;                       // guarded by mutex_
  std::vector<Deferred> completions_;  // guarded by mutex_
  // Room that a run leaves behind for the next ones, so that a busy session
  // does not grow its list anew for every batch; guarded by mutex_.
  std::vector<Deferred> spare_;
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
