// Acknowledgements the session sends: one at a time, or held back by a read
// thread (HeldAcks) while more datagrams wait and sent together as ranges.
#include "kivnet/session_acks.h"

#include "kivnet/command_types.h"
#include "kivnet/control_seal.h"
#include "kivnet/thread_cipher_cache.h"

namespace kiv {
namespace udpcomm {

void SessionAcks::ackPacket(uint32_t seqId, uint64_t sessionId) {
  if (received_.holdingOnThisThread()) {
    received_.hold(seqId, sessionId);
    return;
  }
  ackPacketRange2Server(std::vector<AckRange>{AckRange{seqId, seqId}}, sessionId);
}

void SessionAcks::ackPacketRange2Server(const std::vector<AckRange>& ranges, uint64_t sessionId) {
  SessionLog& log = context_.log;
  // An ended session's key is gone; nothing it could seal would count.
  if (context_.keys.wiped()) {
    log.log("ackPacketRange2Server, session ended, %zu ranges not acknowledged\n", ranges.size());
    return;
  }
  // The count travels in one byte: more ranges than that take more packets.
  std::vector<std::string> packets;
  {
    // Sealed first and sent after: a failed send ends the session, which
    // wipes its key from the caches.
    ThreadCipher cipher = threadCipherFor(context_.keys.sessionKey());
    for (size_t start = 0; start < ranges.size(); start += kMaxAckRangesPerPacket) {
      size_t end = start + kMaxAckRangesPerPacket < ranges.size() ? start + kMaxAckRangesPerPacket : ranges.size();
      std::vector<AckRange> chunk(ranges.begin() + long(start), ranges.begin() + long(end));
      UdpPacketHeader header;
      header.seqId = context_.seq.next();
      header.netType = headerNetTypeFor(cmdtype::kAck, context_.timing.networkType());
      header.cmdType = cmdtype::kAck;
      header.sessionId = sessionId;
      packets.push_back(sealedControlPacket(cipher, header, writeAckFields(chunk)));
    }
  }
  for (const AckRange& r : ranges)
    log.log("ackPacketRange2Server,sessionId=%llu, beginSeqId=%u,endSeqId=%u\n", (unsigned long long)sessionId,
            r.begin, r.end);
  std::vector<const std::string*> out;
  for (const std::string& packet : packets) {
    log.log("ackPacketRange2Server,sessionId=%llu,udp_sendto,size=%zu\n", (unsigned long long)sessionId,
            packet.size());
    out.push_back(&packet);
  }
  context_.send(out.data(), out.size(), true);
}

}  // namespace udpcomm
}  // namespace kiv
