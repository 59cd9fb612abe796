// Joins the fragments of a client's request (7/8) or one-way message (9/10).
// A message completes only when every seqId from its first to its last
// fragment is present; slices outside that span are refused, so a stray
// slice can never stand in for a missing one. Bounded in entries, bytes and
// age.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace servicepeer {

class FragmentReassembly {
 public:
  static constexpr size_t kMaxEntries = 1024;
  static constexpr size_t kMaxBytes = 64u * 1024 * 1024;
  static constexpr uint32_t kMaxFragments = 65536;
  static constexpr uint64_t kMaxAgeMs = 30000;

  enum class Result { Incomplete, Complete, Refused };

  // `firstSeqId` is 0 except in a last fragment. On Complete, `whole` holds
  // the slices joined in seqId order.
  Result add(bool oneWay, uint32_t reqId, uint32_t seqId, uint32_t firstSeqId, std::string slice, uint64_t nowMs,
             std::string& whole);
  // Forgets entries older than kMaxAgeMs; returns how many.
  size_t expire(uint64_t nowMs);

 private:
  struct Entry {
    uint32_t first = 0;  // 0 until the last fragment arrived
    uint32_t last = 0;
    std::map<uint32_t, std::string> slices;
    size_t bytes = 0;
    uint64_t createdMs = 0;
  };
  // Keyed by kind as well: a request's reqId and a one-way message's reqId
  // come from the same numbering but must never be mixed.
  using Key = std::pair<bool, uint32_t>;

  bool inSpan(const Entry& e, uint32_t seqId) const;
  bool tryJoin(Entry& e, std::string& whole) const;
  void drop(std::map<Key, Entry>::iterator it);

  std::map<Key, Entry> entries_;
  size_t bytes_ = 0;
};

}  // namespace servicepeer
