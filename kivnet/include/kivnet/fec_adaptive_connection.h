// The receiving end of a forward-error-corrected data channel: the server
// sends groups of k data shards and m Reed-Solomon parity shards; data shards
// are delivered as they arrive, missing ones are rebuilt once any k shards of
// their group are in. The connection measures the channel's loss from the
// packets' counters and reports it to the server every 3 s, and follows the
// server's own loss reports with its choice of k and m.
//
// The parts it coordinates: FecGroupTable (incoming groups, rebuilds),
// FecLossMeter (loss window and reports), FecAdaptiveSize (k and m).
//
// Thread: not thread-safe, no lock of its own: the owning session serialises
// every call under its FEC mutex (FecChannel::mutex_), which guards every
// field below; that lock is a leaf. It never sends by itself. How a session
// drives it: for each datagram of channel 65 or 81, input(data, decoded,
// toSend) under the FEC mutex; then send each of `toSend` on the same
// channel and deliver each of `decoded` to that channel's receiver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kivnet/fec_adaptive_size.h"
#include "kivnet/fec_group.h"
#include "kivnet/fec_group_table.h"
#include "kivnet/callback_log.h"
#include "kivnet/fec_loss_meter.h"
#include "kivnet/fec_packet.h"

namespace btp {

// Milliseconds since 1970, truncated to 32 bits; compare only by difference.
uint32_t nowMillis32();

class FecAdaptiveConnection {
 public:
  using FecPacket = btp::FecPacket;
  using Clock = std::function<uint32_t()>;
  using LogCallback = kiv::CallbackLog;

  static constexpr size_t kHeaderSize = FecPacket::kHeaderSize;
  static constexpr uint16_t kTypeData = FecPacket::kTypeData;
  static constexpr uint16_t kTypeLossReport = FecPacket::kTypeLossReport;
  static constexpr uint32_t kGroupQuietMs = FecGroupTable::kGroupQuietMs;
  static constexpr uint32_t kReportIntervalMs = FecLossMeter::kReportIntervalMs;
  // Payload bytes that incomplete groups may hold together; beyond it shards
  // are dropped until groups expire.
  static constexpr size_t kHeldBytesLimit = FecGroupTable::kHeldBytesLimit;

  explicit FecAdaptiveConnection(Clock clock = nowMillis32);
  FecAdaptiveConnection(const FecAdaptiveConnection&) = delete;
  FecAdaptiveConnection& operator=(const FecAdaptiveConnection&) = delete;

  // Handles one received packet: messages for the channel's receiver go to
  // `delivered`, packets to send on the same channel to `out`. Returns 0.
  int input(const std::string& packet, std::vector<std::string>& delivered, std::vector<std::string>& out);

  void setLogCallback(LogCallback callback) { logCallback_ = std::move(callback); }

  // The group size chosen from the server's loss reports.
  uint8_t adaptiveDataShards() const { return size_.dataShards(); }
  uint8_t adaptiveParityShards() const { return size_.parityShards(); }
  uint8_t lossEstimate() const { return size_.lossEstimate(); }
  uint64_t rebuiltCount() const { return groups_.rebuiltCount(); }
  size_t incomingGroupCount() const { return groups_.groupCount(); }
  size_t heldBytes() const { return groups_.heldBytes(); }

 private:
  // Every 5 s: renews the outgoing group and drops quiet incoming groups.
  void expireGroups();
  void renewOutgoingGroup();

  const Clock clock_;
  LogCallback logCallback_;
  uint32_t expiryTime_;
  // Held and renewed for a sending direction this client does not use.
  FecGroup outgoingGroup_;
  uint16_t outgoingGroupId_ = 0;
  uint16_t outgoingShardIndex_ = 0;
  FecGroupTable groups_{logCallback_};
  FecAdaptiveSize size_;
  FecLossMeter lossMeter_;
};

}  // namespace btp
