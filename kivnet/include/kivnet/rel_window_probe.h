// The window probing of a reliable connection: while the peer advertises a
// window of 0, ask it for its window after 7 s, then at intervals half as
// long again each time (at most 120 s); and the answers this end owes when
// the peer asks, or when its own window opens again.
//
// Thread: none of its own; it belongs to one RelConnection and every call
// runs under that connection's mutex.
#pragma once

#include <cstdint>

namespace kiv {

class RelWindowProbe {
 public:
  enum Flag : uint32_t { kAskWindow = 1, kTellWindow = 2 };

  // Called on each flush with the peer's last advertised window.
  void schedule(uint32_t remoteWindow, uint64_t nowMs);
  void owe(Flag flag) { pending_ |= flag; }
  // The flags owed since the last take; clears them.
  uint32_t take();

 private:
  uint32_t pending_ = 0;  // Flag bits
  uint64_t nextProbeMs_ = 0;
  uint32_t waitMs_ = 0;
};

}  // namespace kiv
