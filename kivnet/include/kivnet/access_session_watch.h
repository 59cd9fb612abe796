// The access client's watch over the logged-in tunnel session: the
// keep-alive thread that looks at the session, pings it when a ping is due
// (AccessKeepAlive) and follows up a check of the server, and the handling of
// the server's session-failed notices, which are checked with the server
// before they count (SessionFailNotices). A session found lost, or closed by
// the server, is ended and a new login round started through AccessLogin,
// after the back-off.
// Threads: the keep-alive thread (one per login), the notification thread
// (notices), the application's thread (ping interval, disconnect).
// Lock: none of its own. It takes AccessLogin's lock, then (never together)
// AccessKeepAlive's and SessionFailNotices' leaf locks; sessions are called
// with none of them held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kivnet/access_keep_alive.h"
#include "kivnet/session_config.h"
#include "kivnet/session_fail_notices.h"

namespace kiv {
class ThreadGroup;
}
class AccessLogin;
struct UdpAccessClientOptions;

class AccessSessionWatch {
 public:
  struct Hooks {
    std::function<uint64_t()> nowMs;
    std::function<void(const std::string&)> log;
  };

  // The owner's options, login and threads outlive the watch.
  AccessSessionWatch(const UdpAccessClientOptions& options, AccessLogin& login, kiv::ThreadGroup& threads, Hooks hooks);
  AccessSessionWatch(const AccessSessionWatch&) = delete;
  AccessSessionWatch& operator=(const AccessSessionWatch&) = delete;

  // Before the first login.
  void configure(int pingIntervalSec, int64_t minPingGapSec);
  void setPingIntervalSec(int seconds) { keepAlive_.setPingIntervalSec(seconds); }
  // A login was accepted on the session `tag`: its keep-alive thread starts,
  // holding `owner` alive while it runs.
  void loggedIn(const std::string& tag, std::shared_ptr<void> owner);
  void onFailNotice(const kiv::udpcomm::SessionNotify& notice);
  // The server closed a session: the watched one is ended and the login that
  // replaces it waits the back-off of a confirmed loss.
  void onSessionClosed(const kiv::udpcomm::SessionNotify& notice);
  // A check under way is dropped (the client disconnected).
  void forgetProbe() { notices_.forgetProbe(); }

  uint64_t pingsSent() const { return keepAlive_.pingsSent(); }
  uint64_t looks() const { return keepAlive_.looks(); }
  SessionFailNotices::Stats failNotices() const { return notices_.stats(); }

 private:
  void keepAliveLoop(const std::string& tag);
  // The check of a notice found the session `tag` lost at `foundAtMs`.
  void sessionLost(const std::string& tag, uint64_t foundAtMs);
  void log(const std::string& line) { hooks_.log(line); }

  const UdpAccessClientOptions& options_;
  AccessLogin& login_;
  kiv::ThreadGroup& threads_;
  const Hooks hooks_;
  AccessKeepAlive keepAlive_;
  SessionFailNotices notices_;
};
