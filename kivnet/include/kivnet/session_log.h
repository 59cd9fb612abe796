// A session's log lines and where they go. Any thread may log, under any of
// the session's locks or none: the callback and the budget of lines about
// dropped input are read under a lock of its own, a leaf that is never held
// while another lock is taken, and the line is passed on after that lock is
// released.
#pragma once

#include <atomic>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>

#include "kivnet/rate_limit.h"

namespace kiv {
namespace udpcomm {

class SessionLog {
 public:
  using Callback = std::function<void(const std::string&)>;

  void setCallback(Callback callback);
  // printf-style; a line longer than 1023 bytes is cut.
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void logv(const char* format, va_list args);
  // A line about input dropped, which anybody can send: at most
  // kDropLinesPerSecond a second on the session's clock (`nowMs`); the next
  // line after a pause tells how many were left out.
  void logDrop(uint64_t nowMs, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // A line about a datagram the system would not send: the first, then at most
  // kSendFailureLinesPerSecond a second; the next line after a pause tells how
  // many were left out. While the network is away every datagram fails, and a
  // line each would bury the log.
  void logSendFailure(uint64_t nowMs, const char* format, ...) __attribute__((format(printf, 3, 4)));

  static constexpr uint32_t kDropLinesPerSecond = 10;
  static constexpr uint32_t kSendFailureLinesPerSecond = 1;

 private:
  std::mutex mutex_;
  Callback callback_;  // guarded by mutex_
  // Logs the line when `budget` allows it at nowMs, after a line that tells how many lines
  // about `what` it left out since.
  void logLimited(RateLimit& budget, const char* what, uint64_t nowMs, const char* format, va_list args);

  RateLimit dropLines_{kDropLinesPerSecond, 1000};  // guarded by mutex_
  RateLimit sendFailureLines_{kSendFailureLinesPerSecond, 1000};  // guarded by mutex_
  // Lines nobody receives are not formatted; read without the lock.
  std::atomic<bool> logging_{false};
};

}  // namespace udpcomm
}  // namespace kiv
