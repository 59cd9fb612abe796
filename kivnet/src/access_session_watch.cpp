#include <winsock2.h>

#include "kivnet/access_session_watch.h"

#include <exception>

#include "kivnet/access_login.h"
#include "kivnet/thread_group.h"
#include "kivnet/udp_access_client.h"
#include "kivnet/udp_client_session.h"

namespace {

const char kPingMethod[] = ".ping";
const char kPingParam[] = "ping";

}  // namespace

AccessSessionWatch::AccessSessionWatch(const UdpAccessClientOptions& options, AccessLogin& login,
                                       kiv::ThreadGroup& threads, Hooks hooks)
    : options_(options), login_(login), threads_(threads), hooks_(std::move(hooks)) {}

void AccessSessionWatch::configure(int pingIntervalSec, int64_t minPingGapSec) {
  keepAlive_.setPingIntervalSec(pingIntervalSec);
  keepAlive_.setMinPingGapSec(minPingGapSec);
}

void AccessSessionWatch::loggedIn(const std::string& tag, std::shared_ptr<void> owner) {
  keepAlive_.begin(hooks_.nowMs());
  try {
    threads_.start([this, owner, tag] { keepAliveLoop(tag); });
  } catch (const std::exception& e) {
    log(std::string("startKeepAlive: ") + e.what());
  }
}

void AccessSessionWatch::onFailNotice(const kiv::udpcomm::SessionNotify& notice) {
  SessionFailNotices::Live live;
  AccessLogin::Session session = login_.liveSession(notice.connUuid);
  uint64_t now = hooks_.nowMs();
  if (session) {
    live.watched = true;
    live.sealedIn = session->snapshot().counters.sealedIn;
    live.serverStopped = keepAlive_.serverStopped(now);
  }
  switch (notices_.onNotice(notice.connUuid, notice.sealedIn, live, now)) {
    case SessionFailNotices::Verdict::kProbe:
      log("session-failed notice for " + notice.hostPort + ": checking with the server");
      // Acknowledged under the session key by a server that still has the session.
      session->asyncSendRpc(kPingMethod, kPingParam, options_.pingTimeoutMs, nullptr);
      break;
    case SessionFailNotices::Verdict::kSessionLost:
      log("session-failed notice for " + notice.hostPort + ": the server had stopped answering");
      sessionLost(notice.connUuid, now);
      break;
    default: break;
  }
}

void AccessSessionWatch::onSessionClosed(const kiv::udpcomm::SessionNotify& notice) {
  // A close of a session already replaced leaves the back-off as it is.
  if (notice.connUuid.empty() || login_.keepAliveTag() != notice.connUuid) return;
  log("session closed by " + notice.hostPort + ": logging in again");
  sessionLost(notice.connUuid, hooks_.nowMs());
}

void AccessSessionWatch::sessionLost(const std::string& tag, uint64_t foundAtMs) {
  // The back-off counts from when the loss was found, not from when this
  // thread got to it (or the clock moved on meanwhile).
  login_.restart(tag, foundAtMs + notices_.takeLoginDelayMs(), true);
}

void AccessSessionWatch::keepAliveLoop(const std::string& tag) {
  for (;;) {
    if (threads_.waitForStop(options_.keepAlivePollMs)) return;
    // Ends with the login it serves.
    AccessLogin::Session session = login_.liveSession(tag);
    if (!session) return;
    const kiv::udpcomm::SessionSnapshot state = session->snapshot();
    const kiv::udpcomm::SessionCounters& counters = state.counters;
    uint64_t now = hooks_.nowMs();
    AccessKeepAlive::Look look = keepAlive_.observe(now, counters.sealedIn, counters.datagramsIn - counters.droppedTotal(),
                                                    state.storedPackets);
    if (look.healthy) notices_.resetBackoff();
    if (notices_.poll(tag, counters.sealedIn, now) == SessionFailNotices::Verdict::kSessionLost) {
      log("no sealed answer to the check of a session-failed notice: logging in again");
      sessionLost(tag, now);
      return;
    }
    if (look.pingDue) session->asyncSendRpc(kPingMethod, kPingParam, options_.pingTimeoutMs, nullptr);
  }
}
