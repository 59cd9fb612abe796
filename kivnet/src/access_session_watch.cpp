/*
 * Keeps a logged-in session alive with pings and has the login start over when the session is
 * lost. The tag ties both paths to one session: the ping loop runs while the login still returns a
 * live session for it, and a loss counts only if the login accepts the tag. The back-off and the
 * ping pacing both start from the time given to up.
 */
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

void AccessSessionWatch::up(uint64_t upMs) {
  backoff_.sessionUp(upMs);
  keepAlive_.begin(upMs);
}

void AccessSessionWatch::loggedIn(const std::string& tag, std::shared_ptr<void> owner) {
  try {
    // The captured owner holds its reference until the loop returns, since the thread works on a
    // bare this.
    threads_.start([this, owner, tag] { keepAliveLoop(tag); });
  } catch (const std::exception& e) {
    log(std::string("startKeepAlive: ") + e.what());
  }
}

void AccessSessionWatch::sessionLost(const std::string& tag, const std::string& why) {
  // A session replaced meanwhile costs no back-off: the delay is taken only
  // once the login has accepted the restart.
  uint64_t delay = 0;
  // The login calls back under its own lock, with the same time it gives the new round as the
  // start of the delay.
  bool restarted = login_.restart(tag, [this, &delay](uint64_t nowMs) { return delay = backoff_.delayAfterLoss(nowMs); });
  if (restarted) log(why + ": logging in again in " + std::to_string(delay) + " ms");
}

void AccessSessionWatch::keepAliveLoop(const std::string& tag) {
  for (;;) {
    if (threads_.waitForStop(options_.keepAlivePollMs)) return;
    // Ends with the login it serves.
    AccessLogin::Session session = login_.liveSession(tag);
    if (!session) return;
    if (keepAlive_.pingDue(hooks_.nowMs())) session->asyncSendRpc(kPingMethod, kPingParam, options_.pingTimeoutMs, nullptr);
  }
}
