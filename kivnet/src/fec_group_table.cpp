/*
 * Collects the shards of each FEC group and recovers lost data. A data shard is delivered as soon
 * as it arrives; once any k shards of a group are present, the missing data rows are rebuilt from
 * parity and delivered too. A finished group drops its shards but stays in the table until it
 * expires, so late shards are recognised. `heldBytes_` tracks the payloads still held and must
 * change whenever shards are added or released.
 */
#include "kivnet/fec_group_table.h"

#include <algorithm>

#include "kivnet/reed_solomon.h"
#include "little_endian.h"

namespace btp {

size_t FecGroup::payloadBytes() const {
  size_t total = 0;
  for (const auto& entry : shards) total += entry.second->payload.size();
  return total;
}

void FecGroupTable::expire(uint32_t nowMs) {
  for (auto it = groups_.begin(); it != groups_.end();) {
    // The 32-bit clock wraps every 49.7 days: times are compared by difference.
    if (int32_t(nowMs - it->second.time) > int32_t(kGroupQuietMs)) {
      // A finished group has no shards left, so it subtracts nothing a second time here.
      heldBytes_ -= it->second.payloadBytes();
      it = groups_.erase(it);
    } else {
      ++it;
    }
  }
}

bool FecGroupTable::acceptable(const FecPacket& packet) const {
  int shards = packet.dataShards + packet.parityShards;
  return packet.dataShards >= 1 && shards <= kiv::kRsMaxShards && packet.index < shards;
}

void FecGroupTable::input(const std::shared_ptr<FecPacket>& packet, uint32_t nowMs,
                          std::vector<std::string>& delivered) {
  const FecPacket& p = *packet;
  if (!acceptable(p)) {
    kiv::logToCallback(log_, "drop fec shard, group=%u,index=%u,k=%u,m=%u\n", p.group, p.index, p.dataShards, p.parityShards);
    return;
  }
  auto it = groups_.find(p.group);
  if (it != groups_.end()) {
    const FecGroup& existing = it->second;
    // Late shards of a finished group and duplicates stop here; otherwise their data would be
    // delivered twice.
    if (existing.done || existing.shards.count(p.index)) return;
    // Rows of two different codes cannot be solved together.
    if (!existing.shards.empty() &&
        (existing.dataShards != p.dataShards || existing.parityShards != p.parityShards)) {
      kiv::logToCallback(log_, "drop fec shard, group=%u,k=%u,m=%u differ from the group's k=%u,m=%u\n", p.group, p.dataShards,
             p.parityShards, existing.dataShards, existing.parityShards);
      return;
    }
  }
  if (heldBytes_ + p.payload.size() > kHeldBytesLimit) {
    kiv::logToCallback(log_, "drop fec shard, group=%u, %zu bytes held by incomplete groups\n", p.group, heldBytes_);
    return;
  }

  // The entry is created only after all checks, so a refused shard leaves no empty group behind.
  FecGroup& group = it != groups_.end() ? it->second : groups_[p.group];
  group.shards.emplace(p.index, packet);
  heldBytes_ += p.payload.size();
  group.dataShards = p.dataShards;
  group.parityShards = p.parityShards;
  group.time = nowMs;
  group.longest = std::max(group.longest, p.length);

  if (p.type == FecPacket::kTypeData) deliver(p.payload, delivered, false);

  size_t k = group.dataShards;
  // Shard numbers are distinct and sorted, so k shards ending at k - 1 are exactly the data
  // shards. With k = 3, shards 0, 1, 2 finish here, while 0, 2, 3 go on to rebuild row 1.
  if (group.shards.size() == k && group.shards.rbegin()->first == k - 1) {
    finish(group);
    return;
  }
  if (group.shards.size() >= k) {
    std::vector<std::string> rebuilt;
    rebuild(group, rebuilt);
    for (const std::string& row : rebuilt) deliver(row, delivered, true);
    // The group is finished even if the rebuild gave nothing; later shards are then ignored.
    finish(group);
  }
}

void FecGroupTable::finish(FecGroup& group) {
  group.done = true;
  // The bytes must be counted before the shards are cleared.
  heldBytes_ -= group.payloadBytes();
  group.shards.clear();
}

void FecGroupTable::rebuild(FecGroup& group, std::vector<std::string>& rebuilt) {
  const int k = group.dataShards;
  const int m = group.parityShards;
  const int shards = k + m;
  const size_t rowSize = group.longest;

  // The code works on rows of equal length, so shorter payloads are zero-filled to the longest
  // one.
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
  // Takes just as many parity rows as data rows are missing, numbered from 0 after the data: with
  // k = 8, shard 9 is parity row 1.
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
    kiv::logToCallback(log_, "fec group rebuild failed, k=%d,m=%d,missing=%d\n", k, m, count);
    return;
  }
  // The reconstruction wrote the missing rows in place, through the pointers in `data`.
  for (int e : erased) rebuilt.push_back(std::move(rows[size_t(e)]));
}

// A payload is a two-byte little-endian data length, the data, then possible padding: 10 bytes
// with length 5 deliver 5 and ignore the last 3. This is how a rebuilt row loses its zero fill.
void FecGroupTable::deliver(const std::string& payload, std::vector<std::string>& delivered, bool rebuilt) {
  if (payload.size() < 2) return;
  size_t n = kiv::le::read16(reinterpret_cast<const uint8_t*>(payload.data()));
  // The data length is the sender's word: it must fit the bytes that came.
  if (n > payload.size() - 2) {
    kiv::logToCallback(log_, "drop %s fec shard, data length %zu beyond its %zu bytes\n", rebuilt ? "rebuilt" : "received", n,
           payload.size() - 2);
    return;
  }
  if (n == 0) return;
  delivered.emplace_back(payload, 2, n);
  if (rebuilt) ++rebuiltCount_;
}

}  // namespace btp
