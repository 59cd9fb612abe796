// Sent control packets waiting for an acknowledgement: storing and sending,
// the in-flight cap, acknowledgements, and the resend pass.
#include "kivnet/out_packet_store.h"

#include <algorithm>

#include "kivnet/pack.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr uint64_t kHeldBackDelayMs = 10;
constexpr uint64_t kFastResendLeadMs = 20;
constexpr uint64_t kBadPacketAgeSec = 10;
constexpr int kMaxSends = 15;
constexpr uint64_t kNoSample = ~0ull;

}  // namespace

SUdpOutMsgData OutPacketStore::makeRecord(uint64_t sessionId, const std::string& connTag, uint32_t seqId,
                                          uint32_t reqId, std::string packet, bool fragment, uint64_t nowMs) {
  SUdpOutMsgData record;
  record.sessionId = sessionId;
  record.seqId = seqId;
  record.reqId = reqId;
  record.creationTime = nowMs / 1000;
  record.packet = std::move(packet);
  record.fragment = fragment;
  record.connTag = connTag;
  return record;
}

void OutPacketStore::markSent(SUdpOutMsgData& record) {
  if (record.sendCount != 0) return;
  heldBack_.erase(record.seqId);
  bytesSent_ += int(record.packet.size());
}

void OutPacketStore::saveArray(uint32_t reqId, std::vector<SUdpOutMsgData>& records, uint64_t now,
                               const SessionTiming& timing, uint64_t sessionId) {
  if (!packets_.empty()) {
    const SUdpOutMsgData& oldest = packets_.begin()->second;
    if (now / 1000 >= oldest.creationTime + kBadPacketAgeSec)
      log_.log("sessionId=%lld,seqId=%u is baded,goto processSessionTimeouted", (long long)sessionId, oldest.seqId);
  }
  std::set<uint32_t> seqIds;
  std::vector<const std::string*> out;
  const uint64_t wait = timing.retransmitMs();
  for (SUdpOutMsgData& record : records) {
    uint32_t seqId = record.seqId;
    int size = int(record.packet.size());
    bool send = bytesInFlight_ < kBytesInFlightCap;
    record.sendCount = send ? 1 : 0;
    record.lastSendTime = send ? now : 0;
    record.firstWaitMs = record.waitMs = send ? wait : 0;
    record.nextResendTime = send ? now + wait : now + kHeldBackDelayMs;
    bytesInFlight_ += size;
    seqIds.insert(seqId);
    auto& stored = packets_[seqId] = std::move(record);
    if (send) {
      bytesSent_ += size;
      log_.log("saveOutPacketArray,nowms=%llu,size=%d,seqId=%u\n", (unsigned long long)now, size, seqId);
      out.push_back(&stored.packet);
    } else {
      heldBack_.insert(seqId);
    }
  }
  if (seqIds.size() >= 2) fragments_[reqId] = std::move(seqIds);
  // The fragments leave together; a failed send ends the session and empties the store.
  if (!out.empty()) send_(out.data(), out.size(), true);
}

void OutPacketStore::save(SUdpOutMsgData record, uint64_t now, const SessionTiming& timing) {
  uint32_t seqId = record.seqId;
  int size = int(record.packet.size());
  record.lastSendTime = now;
  record.firstWaitMs = record.waitMs = timing.retransmitMs();
  record.nextResendTime = now + record.waitMs;
  record.sendCount = 1;
  bytesInFlight_ += size;
  bytesSent_ += size;
  auto& stored = packets_[seqId] = std::move(record);
  log_.log("saveOutPacket,nowms=%llu,size=%d,seqId=%u\n", (unsigned long long)now, size, seqId);
  const std::string* packet = &stored.packet;
  send_(&packet, 1, true);
}

void OutPacketStore::remove(Packets::iterator it) {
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
  packets_.erase(it);
}

void OutPacketStore::clear() {
  packets_.clear();
  fragments_.clear();
  heldBack_.clear();
  bytesInFlight_ = 0;
  bytesSent_ = 0;
}

void OutPacketStore::eraseRequest(uint32_t id) {
  auto it = packets_.find(id);
  if (it != packets_.end()) {
    remove(it);
    return;
  }
  auto set = fragments_.find(id);
  if (set == fragments_.end()) return;
  std::set<uint32_t> seqIds = set->second;
  for (uint32_t seqId : seqIds) {
    auto stored = packets_.find(seqId);
    if (stored != packets_.end()) remove(stored);
  }
  fragments_.erase(id);
}

void OutPacketStore::acknowledge(const std::string& fields, uint64_t headerSessionId, uint64_t now,
                                 SessionTiming& timing, bool connected) {
  if (fields.empty()) throw PACK_LENGTH_ERROR;
  PackReader reader(fields);
  uint8_t count = reader.readByte();
  uint32_t highest = 0;
  bool acked = false;
  uint64_t sampleMs = kNoSample;
  for (uint8_t i = 0; i < count; ++i) {
    uint32_t begin = reader.readUint32();
    uint32_t end = reader.readUint32();
    log_.log("processRpcAck sessionId=%llu, ack beginId=%u,endId=%u\n", (unsigned long long)headerSessionId, begin,
             end);
    // No packet is ever numbered so; only this range is void, not the packet.
    if (begin == 0xFFFFFFFFu || end == 0xFFFFFFFFu) {
      log_.log("processRpcAck drop invalid beginId sessionId=%llu, ack beginId=%u,endId=%u\n",
               (unsigned long long)headerSessionId, begin, end);
      continue;
    }
    if (end > highest) highest = end;
    acked = true;
    if (end >= begin) acknowledgeRange(begin, end, headerSessionId, now, sampleMs);
  }
  if (!acked) return;
  // One sample per acknowledgement: the packet sent last measures the path
  // as it is now, and an older one may have waited for an acknowledgement lost.
  if (sampleMs != kNoSample) timing.sampleRtt(sampleMs);
  uint64_t lead = timing.rttEstimate() + kFastResendLeadMs;
  uint64_t due = now > lead ? now - lead : 0;
  for (auto it = packets_.begin(); it != packets_.end() && it->first <= highest; ++it) {
    it->second.nextResendTime = due;
    it->second.dueByAck = true;
  }
  releaseHeld(now, timing, connected);
}

void OutPacketStore::removeAcknowledged(Packets::iterator it, uint64_t now, uint64_t& sampleMs) {
  const SUdpOutMsgData& record = it->second;
  // Karn's rule: only a packet sent once tells which send was acknowledged.
  if (record.sendCount == 1) sampleMs = std::min(sampleMs, now > record.lastSendTime ? now - record.lastSendTime : 0);
  remove(it);
}

void OutPacketStore::acknowledgeRange(uint32_t begin, uint32_t end, uint64_t headerSessionId, uint64_t now,
                                      uint64_t& sampleMs) {
  // Only what is stored within the range is visited, however wide it is.
  for (auto it = packets_.lower_bound(begin); it != packets_.end() && it->first <= end;) {
    auto current = it++;
    log_.log("processRpcAck, sessionId=%llu, erase outWaitAckMap seqId=%u\n", (unsigned long long)headerSessionId,
             current->first);
    removeAcknowledged(current, now, sampleMs);
  }
  std::vector<uint32_t> requests;
  for (auto set = fragments_.lower_bound(begin); set != fragments_.end() && set->first <= end; ++set)
    requests.push_back(set->first);
  for (uint32_t reqId : requests) {
    auto set = fragments_.find(reqId);
    if (set == fragments_.end()) continue;
    std::set<uint32_t> seqIds = set->second;
    for (uint32_t seqId : seqIds) {
      auto stored = packets_.find(seqId);
      if (stored == packets_.end()) continue;
      log_.log("processRpcRspAckHelp, sessionId=%llu ,reqSeqId=%u,erased fragSeqId=%u",
               (unsigned long long)headerSessionId, reqId, seqId);
      removeAcknowledged(stored, now, sampleMs);
    }
    fragments_.erase(reqId);
  }
}

void OutPacketStore::releaseHeld(uint64_t now, const SessionTiming& timing, bool connected) {
  // Packets held back by the in-flight cap go out as soon as acknowledgements
  // make room, in the order they were stored, together. A failed send ends
  // the session, which empties the store.
  std::vector<const std::string*> out;
  const uint64_t wait = timing.retransmitMs();
  while (connected && !heldBack_.empty() && bytesSent_ < kBytesInFlightCap) {
    auto it = packets_.find(*heldBack_.begin());
    if (it == packets_.end()) {
      heldBack_.erase(heldBack_.begin());
      continue;
    }
    SUdpOutMsgData& record = it->second;
    markSent(record);
    record.sendCount = 1;
    record.firstWaitMs = record.waitMs = wait;
    record.nextResendTime = now + wait;
    record.lastSendTime = now;
    out.push_back(&record.packet);
  }
  if (!out.empty()) send_(out.data(), out.size(), true);
}

bool OutPacketStore::resend(const ResendRound& round, SessionTiming& timing) {
  const uint64_t now = round.now;
  const uint64_t nowSec = now / 1000;
  int budget = round.budget;
  bool failed = false;
  bool dead = false;
  std::vector<uint32_t> giveUp;
  std::vector<const std::string*> out;
  auto giveUpPacket = [&](const SUdpOutMsgData& record) {
    giveUp.push_back(record.seqId);
    if (round.connected && record.connTag == round.connTag && round.mayDeclareDead) dead = true;
  };
  for (auto& entry : packets_) {
    SUdpOutMsgData& record = entry.second;
    // Signed, so that a clock that went back makes packets young, not ancient.
    int64_t age = int64_t(nowSec) - int64_t(record.creationTime);
    if (age >= kPacketMaxAgeSec) {
      giveUpPacket(record);
      continue;
    }
    if (now < record.nextResendTime) continue;
    int size = int(record.packet.size());
    if (size > budget) break;
    // A packet held back by the in-flight cap leaves for the first time.
    const bool first = record.sendCount == 0;
    markSent(record);
    record.lastSendTime = now;
    record.sendCount += 1;
    if (first) {
      record.firstWaitMs = record.waitMs = timing.retransmitMs();
    } else {
      // Its only send went unacknowledged for its whole wait, and no later
      // packet's acknowledgement made it due: lost, or the path is slower.
      if (record.sendCount == 2 && !record.dueByAck) timing.firstWaitInVain(record.firstWaitMs);
      record.waitMs = timing.resendWaitMs(record.waitMs);
    }
    record.dueByAck = false;
    record.nextResendTime = now + record.waitMs;
    log_.log("reSendOutPacktes,serverport=%s:%d,nowms=%lld,size=%d,seqId=%u\n", round.host.c_str(), round.port,
             (long long)now, size, record.seqId);
    out.push_back(&record.packet);
    budget -= size;
    if (record.sendCount > kMaxSends) giveUpPacket(record);
  }
  // The pass's packets leave together, before any given up is removed.
  if (!out.empty() && !send_(out.data(), out.size(), false)) failed = true;
  for (uint32_t seqId : giveUp) {
    auto it = packets_.find(seqId);
    if (it != packets_.end()) remove(it);
  }
  return failed || dead;
}

}  // namespace udpcomm
}  // namespace kiv
