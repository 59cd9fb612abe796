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

  static constexpr uint32_t kDropLinesPerSecond = 10;

 private:
  std::mutex mutex_;
  Callback callback_;  // guarded by mutex_
  RateLimit dropLines_{kDropLinesPerSecond, 1000};  // guarded by mutex_
  // Lines nobody receives are not formatted; read without the lock.
  std::atomic<bool> logging_{false};
};

}  // namespace udpcomm
}  // namespace kiv
