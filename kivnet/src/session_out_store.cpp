// The store of sent control packets that wait for an acknowledgement, and
// acknowledgements in both directions.
#include "kivnet/aes_cbc.h"
#include "kivnet/command_types.h"
#include "kivnet/control_seal.h"
#include "kivnet/thread_cipher_cache.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr uint64_t kHeldBackDelayMs = 10;
constexpr uint64_t kFastResendLeadMs = 20;
constexpr uint64_t kBadPacketAgeSec = 10;
// The most acknowledgements held back at once: the server refills its window
// from them, so a long burst must not starve it.
constexpr size_t kMaxHeldAcks = 32;

// The session whose acknowledgements this thread holds back, if any, and
// how many it holds.
thread_local const UdpClientSession* tHoldingAcks = nullptr;
thread_local size_t tHeldAcks = 0;

}  // namespace

SUdpOutMsgData UdpClientSession::makeRecord(uint32_t seqId, uint32_t reqId, std::string packet, bool fragment) const {
  SUdpOutMsgData record;
  record.sessionId = sessionId_;
  record.seqId = seqId;
  record.reqId = reqId;
  record.creationTime = nowMs() / 1000;
  record.packet = std::move(packet);
  record.fragment = fragment;
  record.connTag = connTag_;
  return record;
}

void UdpClientSession::markSent(SUdpOutMsgData& record) {
  if (record.sendCount != 0) return;
  heldBack_.erase(record.seqId);
  bytesSent_ += int(record.packet.size());
}

void UdpClientSession::saveOutPacketArray(uint32_t reqId, std::vector<SUdpOutMsgData>& records) {
  uint64_t now = nowMs();
  if (!outWaitAckMap_.empty()) {
    const SUdpOutMsgData& oldest = outWaitAckMap_.begin()->second;
    if (now / 1000 >= oldest.creationTime + kBadPacketAgeSec)
      log("sessionId=%lld,seqId=%u is baded,goto processSessionTimeouted", (long long)sessionId_, oldest.seqId);
  }
  bool connected = sessionId_ != 0;
  std::set<uint32_t> seqIds;
  for (SUdpOutMsgData& record : records) {
    uint32_t seqId = record.seqId;
    int size = int(record.packet.size());
    bool send = bytesInFlight_ < kBytesInFlightCap;
    record.sendCount = send ? 1 : 0;
    record.lastSendTime = send ? now : 0;
    record.nextResendTime = send ? now + uint64_t(double(rttEstimate_) * 1.5) : now + kHeldBackDelayMs;
    bytesInFlight_ += size;
    seqIds.insert(seqId);
    auto& stored = outWaitAckMap_[seqId] = std::move(record);
    if (send) {
      bytesSent_ += size;
      log("saveOutPacketArray,nowms=%llu,size=%d,seqId=%u\n", (unsigned long long)now, size, seqId);
      sendPacket(stored.packet, 0, true);
      // A failed send has ended the session and emptied the store.
      if (connected && sessionId_ == 0) return;
    } else {
      heldBack_.insert(seqId);
    }
  }
  if (seqIds.size() >= 2) fragments_[reqId] = std::move(seqIds);
}

void UdpClientSession::saveOutPacket(SUdpOutMsgData record) {
  uint64_t now = nowMs();
  uint32_t seqId = record.seqId;
  int size = int(record.packet.size());
  record.lastSendTime = now;
  record.nextResendTime = now + (sessionId_ != 0 ? uint64_t(double(rttEstimate_) * 1.5) : rttEstimate_);
  record.sendCount = 1;
  bytesInFlight_ += size;
  bytesSent_ += size;
  auto& stored = outWaitAckMap_[seqId] = std::move(record);
  log("saveOutPacket,nowms=%llu,size=%d,seqId=%u\n", (unsigned long long)now, size, seqId);
  sendPacket(stored.packet, 0, true);
}

void UdpClientSession::removeStored(std::map<uint32_t, SUdpOutMsgData>::iterator it) {
  SUdpOutMsgData& record = it->second;
  int size = int(record.packet.size());
  bytesInFlight_ -= size;
  if (record.sendCount > 0)
    bytesSent_ -= size;
  else
    heldBack_.erase(record.seqId);
  if (record.fragment) {
    auto set = fragments_.find(record.reqId);
    if (set != fragments_.end()) {
      set->second.erase(record.seqId);
      if (set->second.empty()) fragments_.erase(set);
    }
  }
  outWaitAckMap_.erase(it);
}

void UdpClientSession::clearStore() {
  outWaitAckMap_.clear();
  fragments_.clear();
  heldBack_.clear();
  bytesInFlight_ = 0;
  bytesSent_ = 0;
}

void UdpClientSession::eraseRequestPackets(uint32_t id) {
  auto it = outWaitAckMap_.find(id);
  if (it != outWaitAckMap_.end()) {
    removeStored(it);
    return;
  }
  auto set = fragments_.find(id);
  if (set == fragments_.end()) return;
  std::set<uint32_t> seqIds = set->second;
  for (uint32_t seqId : seqIds) {
    auto stored = outWaitAckMap_.find(seqId);
    if (stored != outWaitAckMap_.end()) removeStored(stored);
  }
  fragments_.erase(id);
}

void UdpClientSession::ackPacket(uint32_t seqId, uint64_t sessionId) {
  if (tHoldingAcks == this) {
    heldAcks_.push_back(HeldAck{seqId, sessionId});
    ++tHeldAcks;
    return;
  }
  ackPacketRange2Server(std::vector<AckRange>{AckRange{seqId, seqId}}, sessionId);
}

void UdpClientSession::holdAcks() {
  if (tHoldingAcks != this) tHeldAcks = 0;
  tHoldingAcks = this;
}

void UdpClientSession::flushHeldAcks(SOCKET socket) {
  if (tHoldingAcks != this || tHeldAcks == 0) return;
  u_long queued = 0;
  bool more = tHeldAcks < kMaxHeldAcks && ioctlsocket(socket, FIONREAD, &queued) == 0 && queued > 0;
  if (!more) sendHeldAcks();
}

void UdpClientSession::sendHeldAcks() {
  if (tHoldingAcks != this) return;
  tHoldingAcks = nullptr;
  tHeldAcks = 0;
  SessionLock lock(*this);
  std::vector<HeldAck> held;
  held.swap(heldAcks_);
  // A destroyed session has no socket left to send them on.
  if (destroyed_) return;
  // Held in arrival order; consecutive seqIds join one range, a repeat of the
  // same seqId is acknowledged again as its own range.
  std::vector<AckRange> ranges;
  for (size_t i = 0; i < held.size(); ++i) {
    const HeldAck& ack = held[i];
    if (i > 0 && held[i - 1].sessionId != ack.sessionId) {
      ackPacketRange2Server(ranges, held[i - 1].sessionId);
      ranges.clear();
    }
    bool follows = !ranges.empty() && ranges.back().end != 0xFFFFFFFFu && ranges.back().end + 1 == ack.seqId;
    if (follows)
      ranges.back().end = ack.seqId;
    else
      ranges.push_back(AckRange{ack.seqId, ack.seqId});
  }
  if (!ranges.empty()) ackPacketRange2Server(ranges, held.back().sessionId);
}

void UdpClientSession::ackPacketRange2Server(const std::vector<AckRange>& ranges, uint64_t sessionId) {
  // An ended session's key is gone; nothing it could seal would count.
  if (sessionKey_.empty()) {
    log("ackPacketRange2Server, session ended, %zu ranges not acknowledged\n", ranges.size());
    return;
  }
  // The count travels in one byte: more ranges than that take more packets.
  std::vector<std::string> packets;
  {
    // Sealed first and sent after: a failed send ends the session, which
    // wipes its key from the caches.
    ThreadCipher cipher = threadCipherFor(sessionKey_);
    for (size_t start = 0; start < ranges.size(); start += kMaxAckRangesPerPacket) {
      size_t end = start + kMaxAckRangesPerPacket < ranges.size() ? start + kMaxAckRangesPerPacket : ranges.size();
      std::vector<AckRange> chunk(ranges.begin() + long(start), ranges.begin() + long(end));
      UdpPacketHeader header;
      header.seqId = seq_.next();
      header.netType = headerNetTypeFor(cmdtype::kAck, networkType_);
      header.cmdType = cmdtype::kAck;
      header.sessionId = sessionId;
      packets.push_back(sealedControlPacket(cipher, header, writeAckFields(chunk)));
    }
  }
  for (const AckRange& r : ranges)
    log("ackPacketRange2Server,sessionId=%llu, beginSeqId=%u,endSeqId=%u\n", (unsigned long long)sessionId, r.begin,
        r.end);
  for (const std::string& packet : packets) {
    bool sent = sendPacket(packet, 0, true);
    log("ackPacketRange2Server,sessionId=%llu,udp_sendto,size=%zu\n", (unsigned long long)sessionId, packet.size());
    if (!sent) break;
  }
}

void UdpClientSession::processRpcAck(const UdpPacketHeader& header, const std::string& fields) {
  log("processRpcAck, sessionId=%llu,seqId=%u\n", (unsigned long long)header.sessionId, header.seqId);
  if (fields.empty()) throw PACK_LENGTH_ERROR;
  PackReader reader(fields);
  uint8_t count = reader.readByte();
  uint32_t highest = 0;
  bool acked = false;
  for (uint8_t i = 0; i < count; ++i) {
    uint32_t begin = reader.readUint32();
    uint32_t end = reader.readUint32();
    log("processRpcAck sessionId=%llu, ack beginId=%u,endId=%u\n", (unsigned long long)header.sessionId, begin, end);
    // No packet is ever numbered so; only this range is void, not the packet.
    if (begin == 0xFFFFFFFFu || end == 0xFFFFFFFFu) {
      log("processRpcAck drop invalid beginId sessionId=%llu, ack beginId=%u,endId=%u\n",
          (unsigned long long)header.sessionId, begin, end);
      continue;
    }
    if (end > highest) highest = end;
    acked = true;
    if (end < begin) continue;
    // Only what is stored within the range is visited, however wide it is.
    for (auto it = outWaitAckMap_.lower_bound(begin); it != outWaitAckMap_.end() && it->first <= end;) {
      auto current = it++;
      log("processRpcAck, sessionId=%llu, erase outWaitAckMap seqId=%u\n", (unsigned long long)header.sessionId,
          current->first);
      removeStored(current);
    }
    std::vector<uint32_t> requests;
    for (auto set = fragments_.lower_bound(begin); set != fragments_.end() && set->first <= end; ++set)
      requests.push_back(set->first);
    for (uint32_t reqId : requests) {
      auto set = fragments_.find(reqId);
      if (set == fragments_.end()) continue;
      std::set<uint32_t> seqIds = set->second;
      for (uint32_t seqId : seqIds) {
        auto stored = outWaitAckMap_.find(seqId);
        if (stored == outWaitAckMap_.end()) continue;
        log("processRpcRspAckHelp, sessionId=%llu ,reqSeqId=%u,erased fragSeqId=%u", (unsigned long long)header.sessionId,
            reqId, seqId);
        removeStored(stored);
      }
      fragments_.erase(reqId);
    }
  }
  if (!acked) return;
  uint64_t now = nowMs();
  uint64_t lead = rttEstimate_ + kFastResendLeadMs;
  uint64_t due = now > lead ? now - lead : 0;
  for (auto it = outWaitAckMap_.begin(); it != outWaitAckMap_.end() && it->first <= highest; ++it)
    it->second.nextResendTime = due;
  releaseHeldPackets(now);
}

void UdpClientSession::releaseHeldPackets(uint64_t now) {
  // Packets held back by the in-flight cap go out as soon as acknowledgements
  // make room, in the order they were stored.
  while (!heldBack_.empty() && bytesSent_ < kBytesInFlightCap && sessionId_ != 0) {
    auto it = outWaitAckMap_.find(*heldBack_.begin());
    if (it == outWaitAckMap_.end()) {
      heldBack_.erase(heldBack_.begin());
      continue;
    }
    SUdpOutMsgData& record = it->second;
    markSent(record);
    record.sendCount = 1;
    record.nextResendTime = now + uint64_t(double(rttEstimate_) * 1.5);
    record.lastSendTime = now;
    sendPacket(record.packet, 0, true);
  }
}

}  // namespace udpcomm
}  // namespace kiv
