// Joins the slices of fragmented messages from the server. The fragments of
// one message carry consecutive seqIds (0 is never used, so a run may wrap
// from 0xFFFFFFFF or 0xFFFFFFFE to 1); the last one names the first. A
// message completes only when every seqId of its run is present, and only
// with those slices. Messages of different kinds are kept apart even when
// their reqIds coincide, and incomplete ones are bounded in age, count and
// size.
//
// A completed message is joined into a buffer the reassembly keeps from one
// message to the next: a large answer then costs one new buffer (its
// decompressed form), not two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace kiv {
namespace udpcomm {

class FragmentReassembly {
 public:
  // The largest join buffer kept between messages.
  static constexpr size_t kKeptJoinBytes = size_t(4) << 20;

  struct Limits {
    uint64_t maxAgeMs = 30000;
    size_t maxEntries = 256;
    size_t maxEntryBytes = 64u << 20;
    size_t maxTotalBytes = 128u << 20;
  };

  FragmentReassembly() = default;
  explicit FragmentReassembly(const Limits& limits) : limits_(limits) {}
  ~FragmentReassembly() { releaseJoined(); }
  FragmentReassembly(const FragmentReassembly&) = delete;
  FragmentReassembly& operator=(const FragmentReassembly&) = delete;

  // Stores one slice; true when its message completed, whose bytes joined()
  // then holds until releaseJoined, the next add or clear. `kind` keeps
  // messages of different kinds apart; `firstSeqId` is 0 except in a last
  // fragment.
  bool add(int kind, uint32_t reqId, uint32_t seqId, uint32_t firstSeqId, std::string slice, uint64_t nowMs);
  const std::string& joined() const { return joined_; }
  // Wipes the joined message; the buffer stays for the next one unless it is
  // larger than kKeptJoinBytes.
  void releaseJoined();

  // Drops entries older than the age limit; returns how many.
  size_t expire(uint64_t nowMs);
  void clear();
  size_t entries() const { return entries_.size(); }
  size_t bytes() const { return totalBytes_; }
  // Incomplete messages given up so far (age, count or size).
  uint64_t discarded() const { return discarded_; }

  // The seqId after `seqId` in the sender's numbering.
  static uint32_t nextInRun(uint32_t seqId) { return seqId == 0xFFFFFFFFu ? 1 : seqId + 1; }

 private:
  struct Entry {
    uint32_t first = 0;
    uint32_t last = 0;
    bool ends = false;
    std::map<uint32_t, std::string> slices;
    size_t bytes = 0;
    uint64_t created = 0;
  };
  using Key = std::pair<int, uint32_t>;

  bool tryJoin(Entry& entry);
  void erase(std::map<Key, Entry>::iterator it);
  void makeRoom(size_t incoming, const Key& keep);

  Limits limits_;
  std::map<Key, Entry> entries_;
  size_t totalBytes_ = 0;
  uint64_t discarded_ = 0;
  std::string joined_;
};

}  // namespace udpcomm
}  // namespace kiv
