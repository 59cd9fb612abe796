/*
 * Times the questions to a peer that reports a zero window: schedule() arms a timer and raises
 * kAskWindow when it runs out, and take() hands over the raised flags and clears them.
 */
#include "kivnet/rel_window_probe.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr uint32_t kFirstProbeWaitMs = 7000;
constexpr uint32_t kMaxProbeWaitMs = 120000;

}  // namespace

void RelWindowProbe::schedule(uint32_t remoteWindow, uint64_t nowMs) {
  if (remoteWindow != 0) {
    nextProbeMs_ = 0;
    waitMs_ = 0;
    return;
  }
  if (waitMs_ == 0) {
    waitMs_ = kFirstProbeWaitMs;
    nextProbeMs_ = nowMs + waitMs_;
  } else if (nowMs >= nextProbeMs_) {
    waitMs_ = std::max(waitMs_, kFirstProbeWaitMs);
    // Each wait is half as long again: 7000, 10500, 15750, up to 120000 ms.
    waitMs_ = std::min(waitMs_ + waitMs_ / 2, kMaxProbeWaitMs);
    nextProbeMs_ = nowMs + waitMs_;
    pending_ |= kAskWindow;
  }
}

uint32_t RelWindowProbe::take() {
  uint32_t flags = pending_;
  pending_ = 0;
  return flags;
}

}  // namespace kiv
