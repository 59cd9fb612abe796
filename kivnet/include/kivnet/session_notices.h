// What a session tells its owner through the owner's queue (server
// notifications, the end of the session), and the check of the server's
// session-failed notices for the live session (SessionFailNotices): a notice
// starts a check with the server, and only a check that gets no sealed answer
// ends the session, which the owner then hears as its end, marked as a loss
// the check confirmed.
// Threads: the read threads and the owner's thread, with the session's lock
// held; the resend thread follows the check (it takes the lock).
// Lock: none of its own; guarded by the session's lock, taken before the
// owner queue's lock. Probes and the end of the session run under it.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kivnet/blocking_queue.h"
#include "kivnet/session_config.h"
#include "kivnet/session_context.h"
#include "kivnet/session_fail_notices.h"

namespace kiv {
namespace udpcomm {

class SessionNotices {
 public:
  using OwnerQueue = BlockingQueue<SessionNotify>;
  // Sends one probe to the server: a call it acknowledges under the session key.
  using Probe = std::function<void()>;

  SessionNotices(SessionContext& context, Probe probe)
      : context_(context), probe_(std::move(probe)), counters_(std::make_shared<FailNoticeCounters>()) {}

  void setOwnerQueue(OwnerQueue* queue) { ownerQueue_ = queue; }
  // Nothing reaches the owner any more; true when there was one.
  bool forgetOwner();
  // Where the checks are counted from now on (an owner's, shared by its sessions).
  void countFailNoticesIn(std::shared_ptr<FailNoticeCounters> counters) { counters_ = std::move(counters); }
  FailNoticeStats failNoticeStats() const { return counters_->read(); }

  // Kind 1: the session is over.
  void closed();
  // Kind 0: the decompressed body of a notification (method and parameter).
  void serverMethod(const std::string& payload);
  // A session-failed notice with the server's key, for the session
  // `headerSessionId`; the session had received `sealedIn` sealed packets.
  void failNotice(uint64_t headerSessionId, uint64_t sealedIn);
  // The check under way, at `nowMs` on the session's clock with `sealedIn`
  // sealed packets received so far: a probe, or the end of the session.
  void followFailNoticeCheck(uint64_t nowMs, uint64_t sealedIn);

 private:
  void push(SessionNotify notify);

  SessionContext& context_;
  const Probe probe_;
  OwnerQueue* ownerQueue_ = nullptr;             // guarded by the session's lock
  std::shared_ptr<FailNoticeCounters> counters_;  // guarded by the session's lock (the counts are atomic)
  SessionFailNotices check_;                     // guarded by the session's lock
  bool lossConfirmed_ = false;                   // guarded by the session's lock
};

}  // namespace udpcomm
}  // namespace kiv
