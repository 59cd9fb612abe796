// The access client's watch over the logged-in tunnel session: the
// keep-alive thread that looks at the session and pings it when a ping is
// due (AccessKeepAlive), and the new login after the watched session ended
// (closed by the server, or found lost by the check of a session-failed
// notice), which waits the back-off every session owner shares
// (ReconnectBackoff). The check itself is the session's.
// Threads: the keep-alive thread (one per login), the notification thread
// (losses), the login thread (logins), the application's thread (ping
// interval).
// Lock: none of its own. AccessKeepAlive's and ReconnectBackoff's locks are
// leaves, taken under AccessLogin's lock when a restart or a login is
// accepted. Sessions are called with none of them held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kivnet/access_keep_alive.h"
#include "kivnet/reconnect_backoff.h"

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
  // A login was accepted at `upMs`: the back-off counts it as up from then,
  // and the ping interval starts. Under AccessLogin's lock.
  void up(uint64_t upMs);
  // Then the keep-alive thread of the session `tag` starts, holding `owner`
  // alive while it runs.
  void loggedIn(const std::string& tag, std::shared_ptr<void> owner);
  // The session `tag` ended (`why` says how, for the log): when it is the
  // watched one, a new login round starts after the back-off; any other
  // leaves the back-off as it was.
  void sessionLost(const std::string& tag, const std::string& why);

  uint64_t pingsSent() const { return keepAlive_.pingsSent(); }
  uint64_t looks() const { return keepAlive_.looks(); }

 private:
  void keepAliveLoop(const std::string& tag);
  void log(const std::string& line) { hooks_.log(line); }

  const UdpAccessClientOptions& options_;
  AccessLogin& login_;
  kiv::ThreadGroup& threads_;
  const Hooks hooks_;
  AccessKeepAlive keepAlive_;
  kiv::ReconnectBackoff backoff_;
};
