#include "source_rate_limit.h"

namespace servicepeer {

bool SourceRateLimit::allow(const sockaddr_in& source, uint64_t nowMs) {
  const Key key{source.sin_addr.s_addr, source.sin_port};
  auto found = last_.find(key);
  if (found != last_.end()) {
    if (nowMs < found->second + intervalMs_) return false;
    found->second = nowMs;
    return true;
  }
  if (last_.size() >= maxSources_) forgetQuiet(nowMs);
  // Still full: every source in it spoke within the interval, and a new one
  // waits until some of them are quiet.
  if (last_.size() >= maxSources_) return false;
  last_.emplace(key, nowMs);
  return true;
}

void SourceRateLimit::forgetQuiet(uint64_t nowMs) {
  for (auto it = last_.begin(); it != last_.end();) {
    if (nowMs >= it->second + intervalMs_)
      it = last_.erase(it);
    else
      ++it;
  }
}

}  // namespace servicepeer
