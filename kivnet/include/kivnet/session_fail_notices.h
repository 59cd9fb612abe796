// A session's check of the server's session-failed notices. The notice
// travels unsealed: its session id can be read off the wire and its key is
// public, so anyone on the path can forge one. It is taken as a hint: the
// session asks the server with probes (pings, which a server that still has
// the session acknowledges under the session key) and is lost only when
// nothing sealed comes back for a whole check. A check lasts several
// retransmission times of the path's round trip as measured, and never less
// than kShortLossMs, so that one forged notice during a short loss (a
// handover, a queue that drains) changes nothing. Probes go out evenly over
// it, kProbesPerCheck or more: each is a new packet sent once, and they come
// no further apart than a packet's resends do, so that the server hears one
// soon after such a loss ends however long earlier losses stretched the
// first waits of stored packets. Notices are taken at most one a
// kMinNoticeGapMs and never while a check runs.
//
// Holds no session and calls nothing: SessionNotices hands it what the
// session saw and the time on the session's clock, and acts on each step.
// Threads: the read threads (notices), the resend thread (checks followed).
// Lock: none of its own; guarded by the session's lock. FailNoticeCounters
// are atomics, shared by every session of one owner.
#pragma once

#include <atomic>
#include <cstdint>

namespace kiv {
namespace udpcomm {

struct FailNoticeStats {
  uint64_t ignored = 0;   // notices that started no check
  uint64_t checks = 0;    // checks started
  uint64_t answered = 0;  // checks the server answered under the key
  uint64_t lost = 0;      // checks that ended the session
};

struct FailNoticeCounters {
  std::atomic<uint64_t> ignored{0};
  std::atomic<uint64_t> checks{0};
  std::atomic<uint64_t> answered{0};
  std::atomic<uint64_t> lost{0};

  FailNoticeStats read() const;
};

class SessionFailNotices {
 public:
  enum class Step {
    kNone,      // nothing to do
    kIgnored,   // the notice starts no check
    kProbe,     // send a probe now
    kAnswered,  // the server answered under the key: the check is over
    kLost,      // nothing sealed came back for the whole check: end the session
  };

  static constexpr uint64_t kShortLossMs = 3000;
  static constexpr uint64_t kRetransmitsPerCheck = 4;
  static constexpr uint64_t kProbesPerCheck = 4;
  static constexpr uint64_t kMinNoticeGapMs = 1000;

  // How long a check waits on a path whose retransmission time is `retransmitMs`.
  static uint64_t checkMs(uint64_t retransmitMs);

  // How far apart a check of `checkMs` sends its probes, where a packet's
  // resends come at most `resendBoundMs` apart.
  static uint64_t probeGapMs(uint64_t checkMs, uint64_t resendBoundMs);

  // A notice for the live session `sessionId`, which had received `sealedIn`
  // sealed packets when it came: kProbe (a check starts) or kIgnored.
  Step notice(uint64_t sessionId, uint64_t sealedIn, uint64_t nowMs, uint64_t retransmitMs, uint64_t resendBoundMs);
  // A look at the check, with the session's live id (0: ended) and its sealed
  // packets so far: kNone, kProbe, kAnswered or kLost. A check of a session
  // that ended or changed is dropped.
  Step follow(uint64_t sessionId, uint64_t sealedIn, uint64_t nowMs);
  bool checking() const { return sessionId_ != 0; }

 private:
  uint64_t sessionId_ = 0;  // 0: no check under way
  uint64_t sealedIn_ = 0;
  uint64_t startMs_ = 0;
  uint64_t lengthMs_ = 0;
  uint64_t probeGapMs_ = 0;
  uint64_t probesSent_ = 0;
  bool noticeTaken_ = false;
  uint64_t lastTakenMs_ = 0;
};

}  // namespace udpcomm
}  // namespace kiv
