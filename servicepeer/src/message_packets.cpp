/*
 * Turns one payload into sealed control packets, whole or cut into fragments, and seals ack
 * packets in the same way. The sealer refers to the session's own counter and cipher, so building
 * a packet moves the session's numbering on. Each seqId goes both into the sealed header and into
 * the OutPacket, where it can later be matched with an acknowledgement. Nothing is stored or sent
 * here.
 */
#include "message_packets.h"

#include "kivnet/command_types.h"
#include "kivnet/control_seal.h"
#include "kivnet/packet_header.h"

namespace servicepeer {

using namespace kiv::udpcomm;

const MessageKind kResponseKind{cmdtype::kResponse, cmdtype::kResponseFragment, cmdtype::kResponseLastFragment};
const MessageKind kFailureKind{cmdtype::kFailure, cmdtype::kFailureFragment, cmdtype::kFailureLastFragment};
const MessageKind kFinalResponseKind{cmdtype::kFinalResponse, cmdtype::kFinalResponseFragment,
                                     cmdtype::kFinalResponseLastFragment};
const MessageKind kNotificationKind{cmdtype::kOneWay, cmdtype::kOneWayFragment, cmdtype::kOneWayLastFragment};

namespace {

UdpPacketHeader headerFor(uint32_t seqId, uint8_t cmd, uint64_t sessionId) {
  UdpPacketHeader h;
  h.seqId = seqId;
  h.netType = kPeerNetType;
  h.cmdType = cmd;
  h.sessionId = sessionId;
  return h;
}

}  // namespace

std::vector<OutPacket> buildMessagePackets(SessionSealer sealer, const MessageKind& kind, uint32_t reqId,
                                           const std::string& payload, size_t slice) {
  // Only a reqId of the peer's own numbering may group fragments for
  // acknowledgement; a response's reqId is the client's.
  uint32_t groupId = kind.single == cmdtype::kOneWay ? reqId : 0;
  // Also keeps the division below from dividing by zero.
  if (slice == 0) slice = kDefaultFragmentSlice;
  std::vector<OutPacket> packets;
  if (payload.size() <= slice) {
    uint32_t seq = sealer.seq.next();
    std::string fields = writePayloadFields(PayloadFields{reqId, 0, payload}, false);
    packets.push_back(OutPacket{seq, 0, sealedControlPacket(sealer.cipher, headerFor(seq, kind.single, sealer.sessionId), fields)});
    return packets;
  }
  // Rounds up: 3000 bytes at a slice of 1300 make 3 fragments, of 1300, 1300 and 400 bytes.
  size_t count = (payload.size() + slice - 1) / slice;
  // Restarts at 1 when the run would come too near the counter's end. With 0xFFFFFFFD next and 3
  // fragments the sum is 0x100000000, so they become 1, 2 and 3. The sum is taken in 64 bits
  // because 32 would wrap and hide the case.
  if (uint64_t(sealer.seq.peek()) + count > 0xFFFFFFFEull) sealer.seq = SeqIdCounter(1);
  uint32_t first = sealer.seq.peek();
  for (size_t i = 0; i < count; ++i) {
    bool last = i + 1 == count;
    uint32_t seq = sealer.seq.next();
    PayloadFields f{reqId, last ? first : 0, payload.substr(i * slice, slice)};
    std::string fields = writePayloadFields(f, last);
    uint8_t cmd = last ? kind.lastFragment : kind.fragment;
    packets.push_back(OutPacket{seq, groupId, sealedControlPacket(sealer.cipher, headerFor(seq, cmd, sealer.sessionId), fields)});
  }
  return packets;
}

std::string buildAckPacket(SessionSealer sealer, const std::vector<AckRange>& ranges) {
  uint32_t seq = sealer.seq.next();
  return sealedControlPacket(sealer.cipher, headerFor(seq, cmdtype::kAck, sealer.sessionId), writeAckFields(ranges));
}

}  // namespace servicepeer
