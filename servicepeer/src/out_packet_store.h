// The peer's own packets that wait for the client's acknowledgement, resent
// by the client's rules: first resend after 1.5 x the RTT estimate, then the
// 300, 300, 300, 400, 500, 200, ... ms gaps of a connected session, given up
// after the 16th send or at 30 s of age, at most 104857 bytes per pass.
// Unlike the client, packets held back by the in-flight cap also go out as
// soon as acknowledgements make room, not only at the next pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kivnet/control_bodies.h"

namespace servicepeer {

struct OutPacket {
  uint32_t seqId = 0;
  uint32_t reqId = 0;   // groups the fragments of a message the peer numbered; 0: none
  std::string packet;   // header and body, without channel byte and outer layer
  int sendCount = 0;    // 0 while held back by the cap
  uint64_t nextSendMs = 0;
  uint64_t createdMs = 0;
};

struct ResendPassResult {
  std::vector<std::string> toSend;
  size_t resent = 0;
  size_t givenUp = 0;
};

class OutPacketStore {
 public:
  static constexpr uint64_t kRttMs = 200;
  static constexpr uint64_t kMinResendMs = 150;
  static constexpr uint64_t kMaxAgeMs = 30000;
  static constexpr int kMaxSends = 16;
  static constexpr size_t kPassBudget = 104857;

  explicit OutPacketStore(size_t inFlightCap) : cap_(inFlightCap) {}

  // Stores the packets of one message (fragments share reqId, in seqId
  // order) and appends those to send now to `toSend`.
  void add(std::vector<OutPacket> packets, uint64_t nowMs, std::vector<std::string>& toSend);

  // Removes what the ranges name (a range that names a fragmented message's
  // reqId removes all of its fragments), makes the rest up to the highest
  // acknowledged seqId due at once, and appends held packets that now fit.
  // Returns the number removed. Ranges naming 0xFFFFFFFF are skipped.
  size_t acknowledge(const std::vector<kiv::udpcomm::AckRange>& ranges, uint64_t nowMs,
                     std::vector<std::string>& toSend);

  ResendPassResult resendPass(uint64_t nowMs);

  bool empty() const { return packets_.empty(); }
  size_t size() const { return packets_.size(); }

 private:
  void erase(std::map<uint32_t, OutPacket>::iterator it);
  size_t eraseRange(uint32_t begin, uint32_t end);
  void sendHeld(uint64_t nowMs, std::vector<std::string>& toSend);
  static uint64_t gapAfter(int sendCount);

  size_t cap_;
  size_t inFlight_ = 0;  // bytes sent and not yet acknowledged (held ones not counted)
  std::map<uint32_t, OutPacket> packets_;
  std::map<uint32_t, std::set<uint32_t>> fragmentsOf_;  // reqId -> fragment seqIds
  std::set<uint32_t> held_;                             // seqIds waiting for room
};

}  // namespace servicepeer
