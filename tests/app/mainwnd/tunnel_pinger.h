// A ping through the tunnel, every 0.2 s until destroyed, whose replies carry the wall clock:
// how the tests see when traffic crosses again.
#pragma once

#include <cstdint>
#include <string>

namespace mainwnd_test {

// Milliseconds since 1970: the clock ping's reply lines carry.
uint64_t wallMs();

class TunnelPinger {
 public:
  // Writes ping's lines to `file`.
  explicit TunnelPinger(const std::string& file);
  // Ends the ping and waits until it has.
  ~TunnelPinger();
  TunnelPinger(const TunnelPinger&) = delete;
  TunnelPinger& operator=(const TunnelPinger&) = delete;

  // The wall clock (ms) of the first reply at or after `sinceMs`; 0 when none came yet.
  uint64_t firstReplyAfter(uint64_t sinceMs) const;

 private:
  std::string file_;
  int pid_ = 0;
};

}  // namespace mainwnd_test
