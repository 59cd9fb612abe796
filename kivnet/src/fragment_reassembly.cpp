#include "kivnet/fragment_reassembly.h"

#include <vector>

#include "kivnet/wipe_string.h"

namespace kiv {
namespace udpcomm {

bool FragmentReassembly::tryJoin(Entry& entry) {
  if (!entry.ends) return false;
  // A complete run has at least its seqId span less the two numbers a sender
  // may skip at the wrap; fewer slices cannot complete it.
  uint32_t span = entry.last - entry.first + 1;
  if (span > 2 && entry.slices.size() + 2 < size_t(span)) return false;
  // The run's slices are gathered as it is walked, and joined once it proves whole.
  std::vector<const std::string*> run;
  run.reserve(entry.slices.size());
  uint32_t cur = entry.first;
  // A run never has more members than slices stored; a longer walk means a gap.
  for (size_t steps = 0; steps < entry.slices.size(); ++steps) {
    auto it = entry.slices.find(cur);
    if (it == entry.slices.end()) return false;
    run.push_back(&it->second);
    if (cur == entry.last) {
      joined_.reserve(entry.bytes);
      for (const std::string* slice : run) joined_ += *slice;
      return true;
    }
    uint32_t next = nextInRun(cur);
    // A sender that never uses 0xFFFFFFFF goes from 0xFFFFFFFE to 1.
    if (next == 0xFFFFFFFFu && entry.slices.count(next) == 0) next = 1;
    cur = next;
  }
  return false;
}

void FragmentReassembly::releaseJoined() {
  wipeString(joined_);
  if (joined_.capacity() > kKeptJoinBytes) joined_.shrink_to_fit();
}

void FragmentReassembly::erase(std::map<Key, Entry>::iterator it) {
  totalBytes_ -= it->second.bytes;
  entries_.erase(it);
}

void FragmentReassembly::makeRoom(size_t incoming, const Key& keep) {
  // The oldest incomplete messages go first.
  while (!entries_.empty() && (entries_.size() > limits_.maxEntries || totalBytes_ + incoming > limits_.maxTotalBytes)) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == keep) continue;
      if (oldest == entries_.end() || it->second.created < oldest->second.created) oldest = it;
    }
    if (oldest == entries_.end()) break;
    erase(oldest);
    ++discarded_;
  }
}

bool FragmentReassembly::add(int kind, uint32_t reqId, uint32_t seqId, uint32_t firstSeqId, std::string slice,
                             uint64_t nowMs) {
  releaseJoined();
  expire(nowMs);
  Key key(kind, reqId);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    it = entries_.emplace(key, Entry()).first;
    it->second.created = nowMs;
  }
  Entry& entry = it->second;
  auto previous = entry.slices.find(seqId);
  size_t replaced = previous == entry.slices.end() ? 0 : previous->second.size();
  if (entry.bytes - replaced + slice.size() > limits_.maxEntryBytes) {
    erase(it);
    ++discarded_;
    return false;
  }
  makeRoom(slice.size(), key);
  entry.bytes = entry.bytes - replaced + slice.size();
  totalBytes_ = totalBytes_ - replaced + slice.size();
  entry.slices[seqId] = std::move(slice);
  if (firstSeqId != 0) {
    entry.first = firstSeqId;
    entry.last = seqId;
    entry.ends = true;
  }
  if (!tryJoin(entry)) return false;
  erase(it);
  return true;
}

size_t FragmentReassembly::expire(uint64_t nowMs) {
  size_t dropped = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto current = it++;
    if (nowMs >= current->second.created && nowMs - current->second.created >= limits_.maxAgeMs) {
      erase(current);
      ++dropped;
    }
  }
  discarded_ += dropped;
  return dropped;
}

void FragmentReassembly::clear() {
  releaseJoined();
  entries_.clear();
  totalBytes_ = 0;
}

}  // namespace udpcomm
}  // namespace kiv
