#include "kivnet/fec_adaptive_connection.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "kivnet/clock.h"
#include "kivnet/reed_solomon.h"
#include "little_endian.h"

namespace btp {

namespace {

// The 32-bit clock wraps every 49.7 days: times are compared by difference.
int32_t since(uint32_t now, uint32_t then) { return int32_t(now - then); }

struct GroupSize {
  uint8_t highestEstimate;
  uint8_t dataShards;
  uint8_t parityShards;
};

constexpr GroupSize kGroupSizes[] = {{0, 10, 0}, {5, 9, 1}, {15, 8, 2}, {25, 7, 3}, {35, 6, 4}, {255, 5, 5}};

size_t payloadBytes(const std::map<uint16_t, std::shared_ptr<FecAdaptiveConnection::FecPacket>>& shards) {
  size_t total = 0;
  for (const auto& entry : shards) total += entry.second->payload.size();
  return total;
}

}  // namespace

uint32_t nowMillis32() { return uint32_t(kiv::nowMicros() / 1000); }

FecAdaptiveConnection::FecAdaptiveConnection(Clock clock) : clock_(clock ? std::move(clock) : Clock(nowMillis32)) {
  uint32_t now = clock_();
  expiryTime_ = now;
  reportTime_ = now;
  outgoingGroup_.dataShards = adaptiveK_;
  outgoingGroup_.parityShards = adaptiveM_;
}

int FecAdaptiveConnection::input(const std::string& bytes, std::vector<std::string>& delivered,
                                 std::vector<std::string>& out) {
  expireGroups();

  auto packet = std::make_shared<FecPacket>();
  const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!packet->readHeader(raw, bytes.size()) || bytes.size() - kHeaderSize < packet->length) {
    log("drop fec packet, size=%zu\n", bytes.size());
    return 0;
  }
  packet->payload.assign(bytes, kHeaderSize, packet->length);

  countInLossWindow(packet->seq);
  sendLossReport(out);

  if (packet->type == kTypeLossReport)
    readLossReport(*packet);
  else
    inputShard(packet, delivered);
  return 0;
}

void FecAdaptiveConnection::expireGroups() {
  uint32_t now = clock_();
  if (since(now, expiryTime_) < int32_t(kGroupQuietMs)) return;

  // Nothing fills the outgoing group, so it is renewed on every pass.
  outgoingGroup_ = Group();
  outgoingGroup_.dataShards = adaptiveK_;
  outgoingGroup_.parityShards = adaptiveM_;
  ++outgoingGroupId_;
  outgoingShardIndex_ = 0;

  for (auto it = incomingGroups_.begin(); it != incomingGroups_.end();) {
    if (since(now, it->second.time) > int32_t(kGroupQuietMs)) {
      heldBytes_ -= payloadBytes(it->second.shards);
      it = incomingGroups_.erase(it);
    } else {
      ++it;
    }
  }
  expiryTime_ = now;
}

void FecAdaptiveConnection::countInLossWindow(uint32_t seq) {
  // The sender's counter may wrap inside a window: lowest and highest are
  // kept in serial order rather than by plain value.
  if (receivedCount_ == 0) {
    lowestSeq_ = highestSeq_ = seq;
  } else {
    if (since(seq, lowestSeq_) < 0) lowestSeq_ = seq;
    if (since(seq, highestSeq_) > 0) highestSeq_ = seq;
  }
  if (receivedCount_ != UINT32_MAX) ++receivedCount_;
}

void FecAdaptiveConnection::sendLossReport(std::vector<std::string>& out) {
  uint32_t now = clock_();
  if (since(now, reportTime_) < int32_t(kReportIntervalMs)) return;

  if (receivedCount_ >= 3 && highestSeq_ != lowestSeq_) {
    // 64-bit: the span is never 0, and duplicates (more packets than the
    // span) count as no loss instead of wrapping.
    uint64_t span = uint64_t(uint32_t(highestSeq_ - lowestSeq_)) + 1;
    uint64_t received = std::min<uint64_t>(receivedCount_, span);
    FecPacket report;
    report.seq = reportCounter_++;
    report.type = kTypeLossReport;
    report.payload.assign(1, char(uint8_t((span - received) * 100 / span)));
    out.push_back(report.encode());
  }
  lowestSeq_ = 0xFFFFFFFFu;
  highestSeq_ = 0;
  receivedCount_ = 0;
  reportTime_ = now;
}

void FecAdaptiveConnection::readLossReport(const FecPacket& packet) {
  uint8_t loss = packet.payload.empty() ? 0 : uint8_t(packet.payload[0]);
  // Falls by at most 5 per report, rises at once.
  if (lossEstimate_ > 5 && loss < lossEstimate_ - 5)
    lossEstimate_ = uint8_t(lossEstimate_ - 5);
  else
    lossEstimate_ = loss;
  for (const GroupSize& size : kGroupSizes) {
    if (lossEstimate_ <= size.highestEstimate) {
      adaptiveK_ = size.dataShards;
      adaptiveM_ = size.parityShards;
      break;
    }
  }
}

bool FecAdaptiveConnection::acceptableShard(const FecPacket& packet) const {
  int shards = packet.dataShards + packet.parityShards;
  return packet.dataShards >= 1 && shards <= kiv::kRsMaxShards && packet.index < shards;
}

void FecAdaptiveConnection::inputShard(const std::shared_ptr<FecPacket>& packet,
                                       std::vector<std::string>& delivered) {
  const FecPacket& p = *packet;
  if (!acceptableShard(p)) {
    log("drop fec shard, group=%u,index=%u,k=%u,m=%u\n", p.group, p.index, p.dataShards, p.parityShards);
    return;
  }
  auto it = incomingGroups_.find(p.group);
  if (it != incomingGroups_.end()) {
    const Group& existing = it->second;
    if (existing.done || existing.shards.count(p.index)) return;
    // Rows of two different codes cannot be solved together.
    if (!existing.shards.empty() &&
        (existing.dataShards != p.dataShards || existing.parityShards != p.parityShards)) {
      log("drop fec shard, group=%u,k=%u,m=%u differ from the group's k=%u,m=%u\n", p.group, p.dataShards,
          p.parityShards, existing.dataShards, existing.parityShards);
      return;
    }
  }
  if (heldBytes_ + p.payload.size() > kHeldBytesLimit) {
    log("drop fec shard, group=%u, %zu bytes held by incomplete groups\n", p.group, heldBytes_);
    return;
  }

  Group& group = it != incomingGroups_.end() ? it->second : incomingGroups_[p.group];
  group.shards.emplace(p.index, packet);
  heldBytes_ += p.payload.size();
  group.dataShards = p.dataShards;
  group.parityShards = p.parityShards;
  group.time = clock_();
  group.longest = std::max(group.longest, p.length);

  if (p.type == kTypeData) deliverShardData(p.payload, delivered, false);

  size_t k = group.dataShards;
  if (group.shards.size() == k && group.shards.rbegin()->first == k - 1) {
    finishGroup(group);
    return;
  }
  if (group.shards.size() >= k) {
    std::vector<std::string> rebuilt;
    codeGroup(group, rebuilt);
    for (const std::string& row : rebuilt) deliverShardData(row, delivered, true);
    finishGroup(group);
  }
}

void FecAdaptiveConnection::finishGroup(Group& group) {
  group.done = true;
  heldBytes_ -= payloadBytes(group.shards);
  group.shards.clear();
}

void FecAdaptiveConnection::codeGroup(Group& group, std::vector<std::string>& rebuilt) {
  const int k = group.dataShards;
  const int m = group.parityShards;
  const int shards = k + m;
  const size_t rowSize = group.longest;

  std::vector<std::string> rows(size_t(shards), std::string(rowSize, '\0'));
  std::vector<bool> present(size_t(shards), false);
  for (const auto& entry : group.shards) {
    if (entry.first >= shards) continue;
    rows[entry.first].replace(0, entry.second->payload.size(), entry.second->payload);
    present[entry.first] = true;
  }

  kiv::rsInitTables();
  std::unique_ptr<kiv::RsCodec> codec = kiv::rsNewCodec(k, m);
  if (!codec) return;

  std::vector<int> erased;
  for (int i = 0; i < k; ++i)
    if (!present[size_t(i)]) erased.push_back(i);
  if (erased.empty()) return;

  std::vector<const uint8_t*> parity;
  std::vector<int> parityNumbers;
  for (int i = k; i < shards && parity.size() < erased.size(); ++i) {
    if (!present[size_t(i)]) continue;
    parity.push_back(reinterpret_cast<const uint8_t*>(rows[size_t(i)].data()));
    parityNumbers.push_back(i - k);
  }
  if (parity.size() < erased.size()) return;

  std::vector<uint8_t*> data(static_cast<size_t>(k));
  for (int i = 0; i < k; ++i) data[size_t(i)] = reinterpret_cast<uint8_t*>(&rows[size_t(i)][0]);
  int count = int(erased.size());
  if (kiv::rsReconstruct(*codec, data.data(), rowSize, parity.data(), parityNumbers.data(), count, erased.data(),
                         count) != 0) {
    log("fec group rebuild failed, k=%d,m=%d,missing=%d\n", k, m, count);
    return;
  }
  for (int e : erased) rebuilt.push_back(std::move(rows[size_t(e)]));
}

void FecAdaptiveConnection::deliverShardData(const std::string& payload, std::vector<std::string>& delivered,
                                             bool rebuilt) {
  if (payload.size() < 2) return;
  size_t n = kiv::le::read16(reinterpret_cast<const uint8_t*>(payload.data()));
  // The data length is the sender's word: it must fit the bytes that came.
  if (n > payload.size() - 2) {
    log("drop %s fec shard, data length %zu beyond its %zu bytes\n", rebuilt ? "rebuilt" : "received", n,
        payload.size() - 2);
    return;
  }
  if (n == 0) return;
  delivered.emplace_back(payload, 2, n);
  if (rebuilt) ++rebuiltCount_;
}

void FecAdaptiveConnection::log(const char* format, ...) {
  if (!logCallback_) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  logCallback_(line);
}

}  // namespace btp
