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
  std::vsnprintf(line, sizeof line, format, args);
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = callback_;
  }
  if (callback) callback(line);
}

}  // namespace udpcomm
}  // namespace kiv
