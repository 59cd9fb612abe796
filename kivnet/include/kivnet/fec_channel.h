// A session's error-correcting channels (65 and 81): the FEC connection and
// the lock that serialises it. Called on the read threads, with or without
// the session's lock (taken before this one); the lock is a leaf apart from
// the log lock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "kivnet/fec_adaptive_connection.h"
#include "kivnet/session_log.h"

namespace kiv {
namespace udpcomm {

class FecChannel {
 public:
  explicit FecChannel(SessionLog& log);
  // `decoded` to deliver, `out` to send back on the same channel.
  void input(const std::string& data, std::vector<std::string>& decoded, std::vector<std::string>& out);

 private:
  std::mutex mutex_;
  btp::FecAdaptiveConnection fec_;  // guarded by mutex_
};

}  // namespace udpcomm
}  // namespace kiv
