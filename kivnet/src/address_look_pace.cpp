/*
 * Spaces address looks: the first is due at once, and repeated looks without a socket double the
 * gap up to kLongestGapMs.
 */
#include "kivnet/address_look_pace.h"

#include <algorithm>

namespace kiv {
namespace udpcomm {

bool AddressLookPace::due(uint64_t nowMs, bool withoutSocket) {
  if (looked_ && nowMs - lastMs_ < gapMs_) return false;
  gapMs_ = looked_ && withoutSocket ? std::min(gapMs_ * 2, kLongestGapMs) : kShortestGapMs;
  looked_ = true;
  lastMs_ = nowMs;
  return true;
}

}  // namespace udpcomm
}  // namespace kiv
