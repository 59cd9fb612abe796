/*
 * Queues notices for the session's owner and runs the check that follows a claim of session
 * failure. failNotice() starts a check and sends its first probe; followFailNoticeCheck() then
 * drives it by time and by the sealed input seen, and either lets the session go on or ends it.
 * The outcomes are counted in counters_.
 */
#include "kivnet/session_notices.h"

#include "kivnet/control_bodies.h"
#include "kivnet/pack.h"

namespace kiv {
namespace udpcomm {

bool SessionNotices::forgetOwner() {
  bool had = ownerQueue_ != nullptr;
  ownerQueue_ = nullptr;
  return had;
}

void SessionNotices::push(SessionNotify notify) {
  // Read first, because notify has been moved from by the time the log line needs its kind.
  int kind = notify.kind;
  if (ownerQueue_ != nullptr && !ownerQueue_->push(std::move(notify)))
    context_.log.log("owner queue full, notice of kind %d dropped\n", kind);
}

// lossConfirmed_ tells the owner whether a check without an answer preceded the end.
void SessionNotices::closed() {
  SessionNotify notify;
  notify.kind = SessionNotify::kSessionClosed;
  notify.hostPort = context_.serverHostPort();
  notify.connUuid = context_.identity.connUuid;
  notify.lostAfterCheck = lossConfirmed_;
  push(std::move(notify));
}

void SessionNotices::serverMethod(const std::string& payload) {
  PackReader inner(payload);
  MethodBody body = readMethodBody(inner);
  SessionNotify notify;
  notify.kind = SessionNotify::kServerNotification;
  notify.method = std::move(body.method);
  notify.param = std::move(body.bytes);
  notify.connUuid = context_.identity.connUuid;
  push(std::move(notify));
}

void SessionNotices::failNotice(uint64_t headerSessionId, uint64_t sealedIn) {
  uint64_t sessionId = context_.sessionId;
  if (sessionId == 0 || sessionId != headerSessionId) {
    context_.log.logDrop(context_.nowMs(), "giveup processSessionFail,sessionId_=%llu,header.sessionId=%llu\n",
                         (unsigned long long)sessionId, (unsigned long long)headerSessionId);
    return;
  }
  // The path as measured, not the raise after waits in vain: the check
  // hears the server through probes of its own, each sent once, so it need
  // not wait out a schedule that losses stretched.
  const SessionTiming& timing = context_.timing;
  uint64_t retransmit = timing.measuredRetransmitMs();
  // Any step but kProbe means that a check is already running or the last accepted notice is too
  // recent, so repeated notices cannot cause extra probes or extend the check.
  if (check_.notice(sessionId, sealedIn, context_.nowMs(), retransmit, timing.resendBoundMs()) !=
      SessionFailNotices::Step::kProbe) {
    counters_->ignored.fetch_add(1);
    return;
  }
  counters_->checks.fetch_add(1);
  context_.log.log("processSessionFail, checking sessionid=%llu with the server for %llu ms\n",
                   (unsigned long long)sessionId, (unsigned long long)SessionFailNotices::checkMs(retransmit));
  probe_();
}

void SessionNotices::followFailNoticeCheck(uint64_t nowMs, uint64_t sealedIn) {
  SessionLock lock(context_.mutex);
  if (!check_.checking()) return;
  // Passes the current session id, so a check begun for a session that has since ended or been
  // replaced is dropped without a verdict.
  switch (check_.follow(context_.sessionId, sealedIn, nowMs)) {
    case SessionFailNotices::Step::kProbe: probe_(); break;
    case SessionFailNotices::Step::kAnswered:
      counters_->answered.fetch_add(1);
      context_.log.log("processSessionFail, the server answered under the key: the session goes on\n");
      break;
    case SessionFailNotices::Step::kLost:
      counters_->lost.fetch_add(1);
      context_.log.log("processSessionFail, no sealed answer to the check: restart sessionid=%llu\n",
                       (unsigned long long)context_.sessionId);
      // Set before the session ends, since closed() copies the flag into the owner's notice.
      lossConfirmed_ = true;
      context_.endSession();
      break;
    default: break;
  }
}

}  // namespace udpcomm
}  // namespace kiv
