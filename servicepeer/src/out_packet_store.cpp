/*
 * Keeps the packets that wait for an acknowledgement and decides when each goes out. add() sends
 * while the bytes in flight are below the cap and holds the rest; acknowledge() removes packets
 * and lets held ones go; resendPass() sends what is due and drops what is too old. A packet counts
 * in inFlight_ once its sendCount is above 0, so the two must change together. The store reads no
 * clock and sends nothing itself: the caller passes the time and transmits the packets it gets
 * back.
 */
#include "out_packet_store.h"

#include <algorithm>

namespace servicepeer {

// The interval is max(200, 150) = 200 ms. Sends 1 to 4 are followed by 300 ms, send 5 by 200 * 2 =
// 400, send 6 by 600 cut to 500, send 7 by 200, and then the cycle repeats.
uint64_t OutPacketStore::gapAfter(int sendCount) {
  uint64_t interval = std::max(kRttMs, kMinResendMs);
  if (sendCount > 4) return std::min<uint64_t>(interval * uint64_t((sendCount - 1) % 3 + 1), 500);
  return interval + interval / 2;
}

void OutPacketStore::add(std::vector<OutPacket> packets, uint64_t nowMs, std::vector<std::string>& toSend) {
  std::set<uint32_t> fragmentSeqs;
  uint32_t reqId = packets.empty() ? 0 : packets.front().reqId;
  bool fragmented = packets.size() > 1 && reqId != 0;
  for (OutPacket& p : packets) {
    p.createdMs = nowMs;
    // Asks whether the cap is reached, not whether the packet fits, so the last one let through
    // may exceed it.
    bool room = inFlight_ < cap_;
    p.sendCount = room ? 1 : 0;
    // A held packet falls due after 10 ms, and resendPass() then sends it whatever the cap says.
    p.nextSendMs = room ? nowMs + kRttMs * 3 / 2 : nowMs + 10;
    if (room) inFlight_ += p.packet.size();
    uint32_t seq = p.seqId;
    if (fragmented) fragmentSeqs.insert(seq);
    auto result = packets_.insert_or_assign(seq, std::move(p));
    if (room)
      toSend.push_back(result.first->second.packet);
    else
      held_.insert(seq);
  }
  if (fragmented) fragmentsOf_[reqId] = std::move(fragmentSeqs);
}

void OutPacketStore::erase(std::map<uint32_t, OutPacket>::iterator it) {
  const OutPacket& p = it->second;
  if (p.sendCount > 0) inFlight_ -= std::min(inFlight_, p.packet.size());
  held_.erase(p.seqId);
  auto group = fragmentsOf_.find(p.reqId);
  if (group != fragmentsOf_.end()) {
    group->second.erase(p.seqId);
    if (group->second.empty()) fragmentsOf_.erase(group);
  }
  // Must come last: `p` refers to the entry that goes here.
  packets_.erase(it);
}

size_t OutPacketStore::eraseRange(uint32_t begin, uint32_t end) {
  size_t removed = 0;
  // Only stored packets and fragment groups inside the range are visited, so
  // a huge range costs no more than a small one.
  auto it = packets_.lower_bound(begin);
  while (it != packets_.end() && it->first <= end) {
    auto next = std::next(it);
    erase(it);
    ++removed;
    it = next;
  }
  std::vector<uint32_t> groups;
  for (auto g = fragmentsOf_.lower_bound(begin); g != fragmentsOf_.end() && g->first <= end; ++g)
    groups.push_back(g->first);
  // Works from copies of the reqIds and of each group's seqIds, because erase() shrinks the group
  // and drops it once empty.
  for (uint32_t reqId : groups) {
    auto g = fragmentsOf_.find(reqId);
    if (g == fragmentsOf_.end()) continue;
    std::set<uint32_t> seqs = g->second;
    for (uint32_t seq : seqs) {
      auto p = packets_.find(seq);
      if (p != packets_.end()) {
        erase(p);
        ++removed;
      }
    }
  }
  return removed;
}

size_t OutPacketStore::acknowledge(const std::vector<kiv::udpcomm::AckRange>& ranges, uint64_t nowMs,
                                   std::vector<std::string>& toSend) {
  size_t removed = 0;
  uint32_t highest = 0;
  bool any = false;
  for (const auto& r : ranges) {
    if (r.begin == 0xFFFFFFFFu || r.end == 0xFFFFFFFFu || r.end < r.begin) continue;
    removed += eraseRange(r.begin, r.end);
    // With 7 to 9 acknowledged, a sent packet 5 becomes due now and goes out in the next
    // resendPass().
    highest = std::max(highest, r.end);
    any = true;
  }
  if (any) {
    // The client's fast resend: what was sent before the acknowledged packet
    // and is still unacknowledged was most likely lost.
    for (auto it = packets_.begin(); it != packets_.end() && it->first <= highest; ++it)
      if (it->second.sendCount > 0) it->second.nextSendMs = std::min(it->second.nextSendMs, nowMs);
  }
  sendHeld(nowMs, toSend);
  return removed;
}

void OutPacketStore::sendHeld(uint64_t nowMs, std::vector<std::string>& toSend) {
  while (!held_.empty() && inFlight_ < cap_) {
    // The set is ordered, so the lowest seqId goes first.
    auto it = packets_.find(*held_.begin());
    held_.erase(held_.begin());
    if (it == packets_.end()) continue;
    it->second.sendCount = 1;
    it->second.nextSendMs = nowMs + kRttMs * 3 / 2;
    inFlight_ += it->second.packet.size();
    toSend.push_back(it->second.packet);
  }
}

ResendPassResult OutPacketStore::resendPass(uint64_t nowMs) {
  ResendPassResult result;
  size_t budget = kPassBudget;
  std::vector<uint32_t> expired;
  for (auto& [seq, p] : packets_) {
    if (nowMs >= p.createdMs + kMaxAgeMs) {
      // Only noted here; erasing inside the loop would invalidate its iterator.
      expired.push_back(seq);
      continue;
    }
    if (nowMs < p.nextSendMs) continue;
    // Ends the whole pass, so a small packet with a higher seqId does not overtake a large one.
    if (p.packet.size() > budget) break;
    budget -= p.packet.size();
    bool wasHeld = p.sendCount == 0;
    ++p.sendCount;
    p.nextSendMs = nowMs + gapAfter(p.sendCount);
    if (wasHeld) {
      held_.erase(seq);
      inFlight_ += p.packet.size();
    } else {
      ++result.resent;
    }
    result.toSend.push_back(p.packet);
    // The last send still goes out, as toSend has its own copy, but the packet is forgotten
    // afterwards.
    if (p.sendCount >= kMaxSends) expired.push_back(seq);
  }
  for (uint32_t seq : expired) {
    auto it = packets_.find(seq);
    if (it != packets_.end()) erase(it);
  }
  result.givenUp = expired.size();
  return result;
}

}  // namespace servicepeer
