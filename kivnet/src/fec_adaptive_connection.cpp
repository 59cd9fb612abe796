/*
 * Receiving side of an FEC connection. Each input first expires quiet groups, then parses one
 * packet, counts its sequence number in the loss meter and lets the meter add a report to `out`. A
 * loss report from the peer adjusts the group size; other packets go to the group table, which
 * appends recovered data to `delivered`.
 */
#include "kivnet/fec_adaptive_connection.h"

#include <memory>

#include "kivnet/clock.h"

namespace btp {

uint32_t nowMillis32() { return uint32_t(kiv::nowMicros() / 1000); }

// Members are initialised in declaration order, so `clock_` must be declared before `expiryTime_`,
// and that before `lossMeter_`.
FecAdaptiveConnection::FecAdaptiveConnection(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(nowMillis32)), expiryTime_(clock_()), lossMeter_(expiryTime_) {
  outgoingGroup_.dataShards = size_.dataShards();
  outgoingGroup_.parityShards = size_.parityShards();
}

int FecAdaptiveConnection::input(const std::string& bytes, std::vector<std::string>& delivered,
                                 std::vector<std::string>& out) {
  expireGroups();

  auto packet = std::make_shared<FecPacket>();
  const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!packet->readHeader(raw, bytes.size()) || bytes.size() - kHeaderSize < packet->length) {
    kiv::logToCallback(logCallback_, "drop fec packet, size=%zu\n", bytes.size());
    return 0;
  }
  // Bytes beyond the header's length are left out of the payload.
  packet->payload.assign(bytes, kHeaderSize, packet->length);

  lossMeter_.count(packet->seq);
  lossMeter_.report(clock_(), out);

  if (packet->type == kTypeLossReport)
    size_.readLossReport(packet->payload.empty() ? 0 : uint8_t(packet->payload[0]));
  else
    groups_.input(packet, clock_(), delivered);
  return 0;
}

// Sweeps run at least kGroupQuietMs apart, so a group can outlive its quiet time until the next
// sweep.
void FecAdaptiveConnection::expireGroups() {
  uint32_t now = clock_();
  // The 32-bit clock wraps every 49.7 days: times are compared by difference.
  if (int32_t(now - expiryTime_) < int32_t(kGroupQuietMs)) return;
  // Nothing fills the outgoing group, so it is renewed on every pass.
  renewOutgoingGroup();
  groups_.expire(now);
  expiryTime_ = now;
}

void FecAdaptiveConnection::renewOutgoingGroup() {
  outgoingGroup_ = FecGroup();
  outgoingGroup_.dataShards = size_.dataShards();
  outgoingGroup_.parityShards = size_.parityShards();
  ++outgoingGroupId_;
  outgoingShardIndex_ = 0;
}

}  // namespace btp
