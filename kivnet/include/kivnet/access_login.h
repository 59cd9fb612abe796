// The access client's login rounds and the session they leave live: the
// user, one round at a time on a thread of its own (each candidate server on
// its port and on the fallback port, a fresh session per attempt, the call
// "qauth", the login events), and the session the tunnel runs on until the
// next round replaces it or a disconnect ends it. The candidate servers are
// a part of its own (ServerCandidates), and so is each round
// (AccessLoginRound).
//
// Threads: the application's thread (lists, user, connect, disconnect), the
// login thread (loginLoop), the notification and keep-alive threads (the
// live session, restarts).
// Lock: mutex_. Taken before the candidates' lock, a session's lock, the
// starting sessions' leaf lock and the watch's leaf locks (the back-off's
// through restart, the back-off's and the keep-alive's through the up hook),
// never together with another part's lock of the client; the application's
// callbacks and every session call that waits run without it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivnet/access_login_round.h"
#include "kivnet/blocking_queue.h"
#include "kivnet/callbacks.h"
#include "kivnet/server_candidates.h"
#include "kivnet/session_config.h"
#include "kivnet/session_fail_notices.h"
#include "kivnet/sessions_in_flight.h"
#include "kivnet/waitable_count.h"

namespace kiv {
class AllotDnsMapping;
namespace udpcomm {
class UdpClientSession;
}
}  // namespace kiv

struct UdpAccessClientOptions;

class AccessLogin {
 public:
  using Session = std::shared_ptr<kiv::udpcomm::UdpClientSession>;
  using RoundRef = std::shared_ptr<AccessLoginRound>;

  // What the owner lends: how to reach the application, start threads and
  // read its clock, and what to do once a login holds.
  struct Hooks {
    std::function<std::shared_ptr<kiv::IUdpAccessClientProtocol>()> protocol;
    std::function<void(std::function<void()>)> startThread;
    // A login was accepted at `upMs` on the client's clock; called under
    // mutex_ as the login starts to count as logged in, so that a loss seen
    // after that finds it counted. Takes only leaf locks.
    std::function<void(uint64_t upMs)> up;
    // Then, without mutex_: the login on the session `tag` holds.
    std::function<void(const std::string& tag)> loggedIn;
    std::function<uint64_t()> nowMs;
    std::function<void(const std::string&)> log;
  };

  // The owner's options (fixed before start), notice queue, running flag and
  // stop event outlive the login.
  AccessLogin(const UdpAccessClientOptions& options, kiv::BlockingQueue<kiv::udpcomm::SessionNotify>& queue,
              const std::atomic<bool>& running, HANDLE stopEvent, Hooks hooks);
  AccessLogin(const AccessLogin&) = delete;
  AccessLogin& operator=(const AccessLogin&) = delete;

  // The endpoint and key of every later login; with `reset`, the login state
  // starts afresh (the client's first start).
  void setEndpoint(const std::string& accessUrl, const std::string& serverKey, bool reset);
  void setServerList(const std::vector<std::string>& list) { candidates_.setList(list); }
  void setUser(const std::string& token, int64_t uid);
  // The interface every socket of the login's sessions keeps to from now on
  // (UdpSessionConfig::unicastInterface); 0: as the routing table says.
  void setUnicastInterface(uint32_t ifIndex) { unicastInterface_->store(ifIndex); }

  // Starts a round unless one runs or there is no token.
  void connect();
  // The session `tag` ended (or was found lost): when it is the watched one, a
  // new round starts, its first attempt `delayAfterLoss(now)` ms after now on
  // the client's clock (0: at once); a round still logging in gives way to it.
  // The session is ended here first. False when `tag` is not the watched
  // session; `delayAfterLoss` is then not called, so a loss that is refused
  // costs no back-off. It is called under mutex_ and must take no lock but a
  // leaf.
  bool restart(const std::string& tag, const std::function<uint64_t(uint64_t nowMs)>& delayAfterLoss);
  // Ends the round, the login and the session (closed with the server first
  // when `closeLive`). Returns at once.
  void disconnect(bool closeLive);
  // The session a shutdown may have left behind.
  Session takeSession();

  bool loggedIn();
  bool connecting();
  int loginThreads() const { return static_cast<int>(loginThreads_.value()); }
  // Waits up to `timeoutMs` until every login thread has left its round;
  // true when none is left.
  bool waitLoginThreadsEnded(DWORD timeoutMs) const { return loginThreads_.waitAtMost(0, timeoutMs); }
  kiv::ServerCandidates& candidates() { return candidates_; }
  // The checks of session-failed notices on every session the login made.
  kiv::udpcomm::FailNoticeStats failNotices() const { return failNotices_->read(); }
  std::string keepAliveTag();
  Session session();
  // The watched session while `tag` is still the watched one and logged in.
  Session liveSession(const std::string& tag);

  static void endSession(const Session& session, bool close);

 private:
  // Caller holds mutex_.
  bool mayStartRound() const;
  // Its first attempt waits `delayMs` from `fromMs` on the client's clock.
  void startRound(uint64_t fromMs, uint64_t delayMs);
  void loginLoop(const RoundRef& round);
  // The end of a round: the login events, and the login state when accepted.
  void finishRound(const RoundRef& round, bool succeeded);
  // One attempt; the application hears of it unless `announced` (the round
  // told it already as it began).
  bool login(const std::string& host, int port, const RoundRef& round, bool announced);
  // Tells the application that a login is under way.
  void announceLogin();
  // The attempt's session, started and made the live one; null when it
  // failed to start or the round ended meanwhile.
  Session startSession(const std::string& host, int port, const std::string& serverKey, const RoundRef& round);
  void log(const std::string& line) { hooks_.log(line); }

  const UdpAccessClientOptions& options_;
  kiv::BlockingQueue<kiv::udpcomm::SessionNotify>& notifyQueue_;
  const std::atomic<bool>& running_;
  const HANDLE stopEvent_;
  const Hooks hooks_;
  kiv::WaitableCount loginThreads_;
  kiv::ServerCandidates candidates_;
  // Shared by every session the login makes; atomics.
  const std::shared_ptr<kiv::udpcomm::FailNoticeCounters> failNotices_ =
      std::make_shared<kiv::udpcomm::FailNoticeCounters>();
  // Read by the sessions as they open sockets, which may outlive the login.
  const std::shared_ptr<std::atomic<uint32_t>> unicastInterface_ = std::make_shared<std::atomic<uint32_t>>(0);

  std::mutex mutex_;
  std::string serverKey_;                    // guarded by mutex_
  int64_t uid_ = 0;                          // guarded by mutex_
  std::string token_;                        // guarded by mutex_
  bool connecting_ = false;                  // guarded by mutex_
  bool loggedIn_ = false;                    // guarded by mutex_
  // connUuid of the session the keep-alive and the relogin watch.
  std::string keepAliveTag_;                 // guarded by mutex_
  Session session_;                          // guarded by mutex_
  // The sessions attempts are starting, until they become session_ or are
  // dropped; a disconnect stops these and puts fresh ones in their place.
  std::shared_ptr<kiv::SessionsInFlight> starting_ =
      std::make_shared<kiv::SessionsInFlight>();  // guarded by mutex_
  // The round that owns connecting_; null when none runs.
  RoundRef round_;                           // guarded by mutex_
  // The serialised answer of the last login call; empty before one arrives.
  std::string loginAnswer_;                  // guarded by mutex_
};
