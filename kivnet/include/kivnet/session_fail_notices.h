// What the tunnel access client makes of the server's session-failed notices.
// The notice travels unsealed: its session id can be read off the wire and its
// key is public, so anyone on the path can forge one. It is taken as a hint:
// the client checks with the server through a sealed exchange (a ping, which
// the server acknowledges under the session key) and ends the session only
// when no sealed packet comes back within kProbeWindowMs, or when the server
// had already stopped answering before the notice came. A notice older than
// the newest sealed packet is ignored, notices are taken at most one a
// second, and the logins that confirmed losses start back off.
//
// Holds no session and calls nothing: its owner hands it what it saw and the
// time on its clock, and acts on the verdict.
// Threads: the access client's notification and keep-alive threads.
// Lock: mutex_, a leaf (nothing is called while it is held).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class SessionFailNotices {
 public:
  enum class Verdict {
    kNone,         // nothing to do
    kIgnore,       // the notice changes nothing
    kProbe,        // check with the server now
    kAnswered,     // the server answered the check: the session lives
    kSessionLost,  // end the session and log in again after takeLoginDelayMs
  };

  // The live session as the owner sees it when a notice arrives.
  struct Live {
    bool watched = false;        // the notice's session is the logged-in one
    uint64_t sealedIn = 0;       // its sealed packets from the server so far
    bool serverStopped = false;  // it had been waiting for the server for kProbeWindowMs with nothing sealed back
  };

  struct Stats {
    uint64_t ignored = 0;
    uint64_t probes = 0;
    uint64_t answered = 0;
    uint64_t lost = 0;
  };

  static constexpr uint64_t kProbeWindowMs = 2000;
  static constexpr uint64_t kMinNoticeGapMs = 1000;
  static constexpr uint64_t kFirstLoginDelayMs = 1000;
  static constexpr uint64_t kMaxLoginDelayMs = 30000;

  // A notice of the session `connUuid`, which had received `sealedInAtNotice`
  // sealed packets when the notice came.
  Verdict onNotice(const std::string& connUuid, uint64_t sealedInAtNotice, const Live& live, uint64_t nowMs);
  // The keep-alive's look at the session `connUuid`: kAnswered, kSessionLost
  // or kNone.
  Verdict poll(const std::string& connUuid, uint64_t sealedIn, uint64_t nowMs);
  // The wait before the login that replaces a lost session: 1, 2, 4 ... s,
  // at most kMaxLoginDelayMs.
  uint64_t takeLoginDelayMs();
  // A session carried traffic long enough: the next loss waits the least again.
  void resetBackoff();
  // A check under way is dropped (the client disconnected).
  void forgetProbe();
  Stats stats() const;

 private:
  mutable std::mutex mutex_;
  std::string probeUuid_;          // guarded by mutex_; empty: no check under way
  uint64_t probeSealedIn_ = 0;     // guarded by mutex_
  uint64_t probeDeadlineMs_ = 0;   // guarded by mutex_
  bool noticeTaken_ = false;       // guarded by mutex_
  uint64_t lastTakenMs_ = 0;       // guarded by mutex_
  uint64_t nextDelayMs_ = kFirstLoginDelayMs;  // guarded by mutex_
  Stats stats_;                    // guarded by mutex_
};
