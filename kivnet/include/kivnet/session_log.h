// A session's log lines and where they go. Any thread may log, under any of
// the session's locks or none: the callback is read under a lock of its own,
// a leaf that is never held while another lock is taken, and the line is
// passed on after that lock is released.
#pragma once

#include <atomic>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>

namespace kiv {
namespace udpcomm {

class SessionLog {
 public:
  using Callback = std::function<void(const std::string&)>;

  void setCallback(Callback callback);
  // printf-style; a line longer than 1023 bytes is cut.
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void logv(const char* format, va_list args);

 private:
  std::mutex mutex_;
  Callback callback_;  // guarded by mutex_
  // Lines nobody receives are not formatted; read without the lock.
  std::atomic<bool> logging_{false};
};

}  // namespace udpcomm
}  // namespace kiv
