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
  int kind = notify.kind;
  if (ownerQueue_ != nullptr && !ownerQueue_->push(std::move(notify)))
    context_.log.log("owner queue full, notice of kind %d dropped\n", kind);
}

void SessionNotices::closed() {
  SessionNotify notify;
  notify.kind = SessionNotify::kSessionClosed;
  notify.hostPort = context_.serverHostPort();
  notify.connUuid = context_.identity.connUuid;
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

bool SessionNotices::handOnFailNotice(uint64_t headerSessionId, uint64_t sealedIn) {
  if (!failNoticesToOwner_ || context_.sessionId == 0 || context_.sessionId != headerSessionId) return false;
  // Unsealed, so anyone on the path can send it: the owner checks with the
  // server before it believes it. One a second is all a server sends.
  uint64_t now = context_.nowMs() / 1000;
  if (now <= lastFailNotice_) return true;
  lastFailNotice_ = now;
  SessionNotify notify;
  notify.kind = SessionNotify::kSessionFailNotice;
  notify.hostPort = context_.serverHostPort();
  notify.connUuid = context_.identity.connUuid;
  notify.sealedIn = sealedIn;
  push(std::move(notify));
  return true;
}

}  // namespace udpcomm
}  // namespace kiv
