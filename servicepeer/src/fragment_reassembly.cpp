/*
 * Collects slices per message until the last fragment reveals the span, then joins them once the
 * span is full. add() first settles the span and discards strays, then checks the limits, stores
 * the slice and tries the join. bytes_ must stay equal to the sum of the entries' byte counts, so
 * each change to an entry's slices adjusts both.
 */
#include "fragment_reassembly.h"

namespace servicepeer {

namespace {

// Fragments carry consecutive seqIds in the sender's numbering, which skips
// 0 and may skip 0xFFFFFFFF; a span can cross the wrap.
bool wraps(uint32_t first, uint32_t last) { return last < first; }

}  // namespace

bool FragmentReassembly::inSpan(const Entry& e, uint32_t seqId) const {
  if (seqId == 0) return false;
  if (!wraps(e.first, e.last)) return seqId >= e.first && seqId <= e.last;
  return seqId >= e.first || seqId <= e.last;
}

// Comparing counts is enough, because add() keeps slices outside the span out of the map once it
// is known. `whole` is left untouched until the message is complete.
bool FragmentReassembly::tryJoin(Entry& e, std::string& whole) const {
  if (e.first == 0) return false;
  uint64_t span;
  if (!wraps(e.first, e.last)) {
    span = uint64_t(e.last) - e.first + 1;
  } else {
    // 0 is not counted, and 0xFFFFFFFF only if it arrived. From 0xFFFFFFFE to 2 this gives 1 + 2 =
    // 3: 0xFFFFFFFE, 1 and 2.
    span = uint64_t(0xFFFFFFFFu) - e.first + e.last;
    if (e.slices.count(0xFFFFFFFFu)) ++span;
  }
  if (e.slices.size() != span) return false;
  whole.clear();
  whole.reserve(e.bytes);
  if (wraps(e.first, e.last)) {
    // The map sorts by number, so after a wrap the high seqIds must be joined before the low ones.
    for (auto it = e.slices.lower_bound(e.first); it != e.slices.end(); ++it) whole += it->second;
    for (auto it = e.slices.begin(); it != e.slices.end() && it->first <= e.last; ++it) whole += it->second;
  } else {
    for (auto& [seq, slice] : e.slices) whole += slice;
  }
  return true;
}

void FragmentReassembly::drop(std::map<Key, Entry>::iterator it) {
  bytes_ -= it->second.bytes;
  entries_.erase(it);
}

FragmentReassembly::Result FragmentReassembly::add(bool oneWay, uint32_t reqId, uint32_t seqId, uint32_t firstSeqId,
                                                   std::string slice, uint64_t nowMs, std::string& whole) {
  if (seqId == 0) return Result::Refused;
  Key key(oneWay, reqId);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= kMaxEntries) return Result::Refused;
    it = entries_.emplace(key, Entry()).first;
    // Set only on creation, so later fragments do not extend the entry's life.
    it->second.createdMs = nowMs;
  }
  Entry& e = it->second;
  if (firstSeqId != 0) {
    // This is the distance, one less than the count without a wrap, hence the >= below.
    uint32_t span = wraps(firstSeqId, seqId) ? (0xFFFFFFFFu - firstSeqId) + seqId : seqId - firstSeqId;
    if (span >= kMaxFragments) {
      drop(it);
      return Result::Refused;
    }
    e.first = firstSeqId;
    e.last = seqId;
    // Slices that arrived before the span was known and lie outside it are
    // strays, not parts of this message.
    for (auto s = e.slices.begin(); s != e.slices.end();) {
      if (inSpan(e, s->first)) {
        ++s;
        continue;
      }
      e.bytes -= s->second.size();
      bytes_ -= s->second.size();
      s = e.slices.erase(s);
    }
  } else if (e.first != 0 && !inSpan(e, seqId)) {
    return Result::Refused;
  }
  // Going over a limit drops the whole message, while a stray slice above is refused alone.
  if (e.slices.size() >= kMaxFragments || bytes_ + slice.size() > kMaxBytes) {
    drop(it);
    return Result::Refused;
  }
  auto existing = e.slices.find(seqId);
  // A repeated seqId replaces its slice, so the old size is taken off before the new one is added.
  if (existing != e.slices.end()) {
    e.bytes -= existing->second.size();
    bytes_ -= existing->second.size();
  }
  e.bytes += slice.size();
  bytes_ += slice.size();
  e.slices[seqId] = std::move(slice);
  if (!tryJoin(e, whole)) return Result::Incomplete;
  drop(it);
  return Result::Complete;
}

size_t FragmentReassembly::expire(uint64_t nowMs) {
  size_t removed = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Taken before drop(), which invalidates the erased iterator.
    auto next = std::next(it);
    if (nowMs >= it->second.createdMs + kMaxAgeMs) {
      drop(it);
      ++removed;
    }
    it = next;
  }
  return removed;
}

}  // namespace servicepeer
