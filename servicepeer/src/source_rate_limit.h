// At most one answer per source address and port in each interval, so that
// datagrams with a forged source cannot turn the peer into a flood towards
// someone else. The table forgets sources that have been quiet for a while.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

namespace servicepeer {

class SourceRateLimit {
 public:
  SourceRateLimit(uint64_t intervalMs, size_t maxSources) : intervalMs_(intervalMs), maxSources_(maxSources) {}

  // True when `source` may be answered now; the answer then counts.
  bool allow(const sockaddr_in& source, uint64_t nowMs);
  size_t sources() const { return last_.size(); }

 private:
  using Key = std::pair<uint32_t, uint16_t>;
  void forgetQuiet(uint64_t nowMs);

  uint64_t intervalMs_;
  size_t maxSources_;
  std::map<Key, uint64_t> last_;
};

}  // namespace servicepeer
