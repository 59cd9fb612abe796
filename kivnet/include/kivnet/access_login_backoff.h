// How long the access client waits before the login that replaces a session
// the server closed or a check found lost: 1, 2, 4 ... s, at most kMaxLoginDelayMs, back to the
// least once a session carried traffic long enough (AccessKeepAlive).
// Threads: the notification thread (losses), the keep-alive threads (reset).
// Lock: mutex_, a leaf (nothing is called while it is held).
#pragma once

#include <cstdint>
#include <mutex>

class AccessLoginBackoff {
 public:
  static constexpr uint64_t kFirstLoginDelayMs = 1000;
  static constexpr uint64_t kMaxLoginDelayMs = 30000;

  // The wait before the next login; the one after waits twice as long.
  uint64_t takeLoginDelayMs();
  void reset();

 private:
  std::mutex mutex_;
  uint64_t nextDelayMs_ = kFirstLoginDelayMs;  // guarded by mutex_
};
