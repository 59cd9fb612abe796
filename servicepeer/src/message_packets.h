// The peer's sealed messages to a client: answers, notifications, acks and
// the session commands, one packet or consecutive fragments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/aes_cbc.h"
#include "kivnet/control_bodies.h"
#include "kivnet/seq_counter.h"
#include "out_packet_store.h"

namespace servicepeer {

constexpr size_t kDefaultFragmentSlice = 1300;
// Byte 4 of the peer's headers; the client ignores it.
constexpr uint8_t kPeerNetType = 6;

struct MessageKind {
  uint8_t single;
  uint8_t fragment;
  uint8_t lastFragment;
};
extern const MessageKind kResponseKind;       // 6, 11/12
extern const MessageKind kFailureKind;        // 16, 17/18
extern const MessageKind kFinalResponseKind;  // 23, 24/25
extern const MessageKind kNotificationKind;   // 5, 9/10

struct SessionSealer {
  kiv::AesCbcCipher& cipher;
  kiv::udpcomm::SeqIdCounter& seq;
  uint64_t sessionId;
};

// `payload` is already compressed. A payload longer than `slice` goes out as
// two or more fragments with consecutive seqIds (never across the counter's
// wrap, which a client could not join); the last carries the first's seqId.
std::vector<OutPacket> buildMessagePackets(SessionSealer sealer, const MessageKind& kind, uint32_t reqId,
                                           const std::string& payload, size_t slice);

std::string buildAckPacket(SessionSealer sealer, const std::vector<kiv::udpcomm::AckRange>& ranges);

}  // namespace servicepeer
