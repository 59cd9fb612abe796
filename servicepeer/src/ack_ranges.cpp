/*
 * Turns a batch of seqIds, in any order and with repeats, into inclusive ranges cut into
 * packet-sized groups. Sorting and removing duplicates first means a seqId can only extend the
 * last range or start a new one.
 */
#include "ack_ranges.h"

#include <algorithm>

namespace servicepeer {

using kiv::udpcomm::AckRange;
using kiv::udpcomm::kMaxAckRangesPerPacket;

std::vector<std::vector<AckRange>> ackRangePackets(std::vector<uint32_t> seqIds) {
  std::sort(seqIds.begin(), seqIds.end());
  seqIds.erase(std::unique(seqIds.begin(), seqIds.end()), seqIds.end());
  std::vector<AckRange> ranges;
  for (uint32_t seq : seqIds) {
    if (seq == 0 || seq == 0xFFFFFFFFu) continue;
    // 5, 6, 7, 9 becomes 5-7 and 9-9; end + 1 cannot wrap, as 0xFFFFFFFF was skipped.
    if (!ranges.empty() && ranges.back().end + 1 == seq)
      ranges.back().end = seq;
    else
      ranges.push_back(AckRange{seq, seq});
  }
  std::vector<std::vector<AckRange>> packets;
  for (size_t i = 0; i < ranges.size(); i += kMaxAckRangesPerPacket) {
    size_t end = std::min(ranges.size(), i + kMaxAckRangesPerPacket);
    packets.emplace_back(ranges.begin() + long(i), ranges.begin() + long(end));
  }
  return packets;
}

}  // namespace servicepeer
