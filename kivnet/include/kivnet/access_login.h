// The access client's login rounds and the session they leave live: the
// candidate servers and the user, one round at a time on a thread of its own
// (each candidate on its port and on the fallback port, a fresh session per
// attempt, the call "qauth", the login events), and the session the tunnel
// runs on until the next round replaces it or a disconnect ends it.
//
// Threads: the application's thread (lists, user, connect, disconnect), the
// login thread (loginLoop), the notification and keep-alive threads (the
// live session, restarts).
// Lock: mutex_. Taken before a session's lock, never together with another
// part's lock; the application's callbacks and every session call that waits
// run without it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivnet/blocking_queue.h"
#include "kivnet/callbacks.h"
#include "kivnet/session_config.h"

namespace kiv {
namespace udpcomm {
class UdpClientSession;
}
}  // namespace kiv

struct UdpAccessClientOptions;

class AccessLogin {
 public:
  using Session = std::shared_ptr<kiv::udpcomm::UdpClientSession>;

  // One login round: cancelled by disconnect (or a later connect's
  // disconnect), after which its thread changes nothing of the login's.
  class Round {
   public:
    Round(uint64_t notBeforeMs);
    ~Round();
    Round(const Round&) = delete;
    Round& operator=(const Round&) = delete;
    void cancel();
    bool cancelled() const { return cancelled_; }
    HANDLE cancelEvent() const { return cancelEvent_; }
    // The round's first attempt waits until then (client clock, ms).
    const uint64_t notBeforeMs;

   private:
    std::atomic<bool> cancelled_{false};
    HANDLE cancelEvent_;
  };
  using RoundRef = std::shared_ptr<Round>;

  // What the owner lends: its options (fixed before start), its notice queue,
  // its running flag and stop event, and how to reach the application and
  // start threads.
  struct Hooks {
    std::function<std::shared_ptr<kiv::IUdpAccessClientProtocol>()> protocol;
    std::function<void(std::function<void()>)> startThread;
    // A login was accepted on the session `tag`; called without mutex_.
    std::function<void(const std::string& tag)> loggedIn;
    std::function<uint64_t()> nowMs;
    std::function<void(const std::string&)> log;
  };

  AccessLogin(const UdpAccessClientOptions& options, kiv::BlockingQueue<kiv::udpcomm::SessionNotify>& queue,
              const std::atomic<bool>& running, HANDLE stopEvent, Hooks hooks);
  AccessLogin(const AccessLogin&) = delete;
  AccessLogin& operator=(const AccessLogin&) = delete;

  void setEndpoint(const std::string& accessUrl, const std::string& serverKey);
  void resetState();
  void setServerList(const std::vector<std::string>& list);
  void setUser(const std::string& token, int64_t uid);

  // Starts a round unless one runs or there is no token; its first attempt
  // waits `delayMs`.
  void connect(uint64_t delayMs = 0);
  // The session `tag` ended (or was found lost): when it is the watched one, a
  // new round starts after `delayMs`. With `endIt` the session is ended here
  // first. False when `tag` is not the watched session.
  bool restart(const std::string& tag, uint64_t delayMs, bool endIt);
  // Ends the round, the login and the session; with `shutdown` also forgets
  // the application's side. Returns at once.
  void disconnect(bool closeLive);
  // The session a shutdown may have left behind.
  Session takeSession();

  bool loggedIn();
  bool connecting();
  // The watched session's tag while its login holds; empty otherwise.
  std::string loggedInTag();
  int loginThreads() const { return loginThreads_.load(); }
  std::vector<std::string> serverList();
  std::vector<std::string> lastServerList();
  std::string keepAliveTag();
  Session session();
  // The watched session while `tag` is still the watched one and logged in.
  Session liveSession(const std::string& tag);

  static void endSession(const Session& session, bool close);

 private:
  bool roundOver(const RoundRef& round) const { return !running_ || round->cancelled(); }
  // Waits up to `ms`; true when the round is over meanwhile.
  bool waitForRoundEnd(const RoundRef& round, DWORD ms);
  // Waits until the client's clock reaches `atMs`; true when the round is over meanwhile.
  bool waitUntil(const RoundRef& round, uint64_t atMs);
  void startRound(uint64_t delayMs);
  void loginLoop(const RoundRef& round);
  bool loginOnce(const RoundRef& round);
  bool login(const std::string& host, int port, const RoundRef& round);
  std::string buildLoginRequest();
  std::string mappedServerList();
  Session replaceSession(const Session& session, const RoundRef& round);
  void log(const std::string& line) { hooks_.log(line); }

  const UdpAccessClientOptions& options_;
  kiv::BlockingQueue<kiv::udpcomm::SessionNotify>& notifyQueue_;
  const std::atomic<bool>& running_;
  const HANDLE stopEvent_;
  const Hooks hooks_;
  std::atomic<int> loginThreads_{0};

  std::mutex mutex_;
  std::string serverUrl_;                    // guarded by mutex_
  std::string serverKey_;                    // guarded by mutex_
  std::vector<std::string> serverList_;      // guarded by mutex_
  std::vector<std::string> lastServerList_;  // guarded by mutex_
  int64_t uid_ = 0;                          // guarded by mutex_
  std::string token_;                        // guarded by mutex_
  bool connecting_ = false;                  // guarded by mutex_
  bool loggedIn_ = false;                    // guarded by mutex_
  // connUuid of the session the keep-alive and the relogin watch.
  std::string keepAliveTag_;                 // guarded by mutex_
  Session session_;                          // guarded by mutex_
  // The session an attempt is starting, until it becomes session_ or is dropped.
  Session startingSession_;                  // guarded by mutex_
  // The round that owns connecting_; null when none runs.
  RoundRef round_;                           // guarded by mutex_
  // The serialised answer of the last login call; empty before one arrives.
  std::string loginAnswer_;                  // guarded by mutex_
};
