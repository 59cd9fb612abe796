#include "fault_lane.h"

namespace servicepeer {

void FaultLane::configure(const DirectionFaults& faults, uint64_t seed, uint64_t salt, uint32_t holdMs) {
  faults_ = faults;
  holdMs_ = holdMs;
  rng_.seed(seed ^ (salt * 0x9E3779B97F4A7C15ull));
}

bool FaultLane::draw(double fraction) {
  if (fraction <= 0) return false;
  // 53 random bits as a fraction in [0, 1): the same on every standard library.
  double value = double(rng_() >> 11) * (1.0 / 9007199254740992.0);
  return value < fraction;
}

void FaultLane::pass(Datagram datagram, uint64_t nowMs, std::vector<Datagram>& out) {
  // Three draws for every datagram, so one fraction does not shift the
  // sequence of the others.
  bool drop = draw(faults_.drop);
  bool duplicate = draw(faults_.duplicate);
  bool reorder = draw(faults_.reorder);
  if (drop) {
    ++counters_.dropped;
    return;
  }
  if (duplicate) ++counters_.duplicated;
  if (reorder) {
    ++counters_.reordered;
    if (duplicate) out.push_back(datagram);
    held_.push_back(Held{std::move(datagram), nowMs + holdMs_});
    return;
  }
  if (duplicate) out.push_back(datagram);
  out.push_back(std::move(datagram));
  // What was held back now arrives after a datagram that was sent later.
  for (Held& h : held_) out.push_back(std::move(h.datagram));
  held_.clear();
}

void FaultLane::releaseDue(uint64_t nowMs, std::vector<Datagram>& out) {
  while (!held_.empty() && held_.front().dueMs <= nowMs) {
    out.push_back(std::move(held_.front().datagram));
    held_.pop_front();
  }
}

uint64_t FaultLane::nextDueMs() const { return held_.empty() ? UINT64_MAX : held_.front().dueMs; }

}  // namespace servicepeer
