/*
 * Formats log lines and hands them to one replaceable callback. The plain path goes from log() to
 * logv(); lines about dropped packets and failed sends first pass a rate limit of their own kind
 * in logLimited(). The flag logging_ lets both paths skip the work when lines would be discarded.
 */
#include "kivnet/session_log.h"

#include <cstdio>

#include "kivnet/library_log.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr size_t kLogLineSize = 1024;

}  // namespace

void SessionLog::setCallback(Callback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
  logging_.store(!kiv::logLinesDiscarded(callback_), std::memory_order_release);
}

void SessionLog::log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logv(format, args);
  va_end(args);
}

void SessionLog::logv(const char* format, va_list args) {
  if (!logging_.load(std::memory_order_acquire)) return;
  char line[kLogLineSize];
  // Longer text is cut to 1023 characters plus the terminating zero.
  std::vsnprintf(line, sizeof line, format, args);
  Callback callback;
  {
    // Copied under the lock but called outside it, so a callback may itself log or replace the
    // callback without deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    callback = callback_;
  }
  if (callback) callback(line);
}

void SessionLog::logDrop(uint64_t nowMs, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logLimited(dropLines_, "about dropped packets", nowMs, format, args);
  va_end(args);
}

void SessionLog::logSendFailure(uint64_t nowMs, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logLimited(sendFailureLines_, "about failed sends", nowMs, format, args);
  va_end(args);
}

void SessionLog::logLimited(RateLimit& budget, const char* what, uint64_t nowMs, const char* format, va_list args) {
  if (!logging_.load(std::memory_order_acquire)) return;
  uint64_t left = 0;
  {
    // The lock must end before log() below, which takes the same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!budget.allow(nowMs)) return;
    left = budget.takeRefused();
  }
  if (left > 0) log("%llu lines %s left out\n", (unsigned long long)left, what);
  logv(format, args);
}

}  // namespace udpcomm
}  // namespace kiv
