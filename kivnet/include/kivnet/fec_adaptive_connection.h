// The receiving end of a forward-error-corrected data channel: the server
// sends groups of k data shards and m Reed-Solomon parity shards; data shards
// are delivered as they arrive, missing ones are rebuilt once any k shards of
// their group are in. The connection measures the channel's loss from the
// packets' counters and reports it to the server every 3 s, and follows the
// server's own loss reports with its choice of k and m.
//
// Not thread-safe: the owning session serialises every call under its FEC
// mutex. It never sends by itself. How a session drives it: for each
// datagram of channel 65 or 81, input(data, decoded, toSend) under the FEC
// mutex; then send each of `toSend` on the same channel and deliver each of
// `decoded` to that channel's receiver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace btp {

// Milliseconds since 1970, truncated to 32 bits; compare only by difference.
uint32_t nowMillis32();

class FecAdaptiveConnection {
 public:
  static constexpr size_t kHeaderSize = 14;
  static constexpr uint16_t kTypeData = 241;
  static constexpr uint16_t kTypeLossReport = 243;
  static constexpr uint32_t kGroupQuietMs = 5000;
  static constexpr uint32_t kReportIntervalMs = 3000;
  // Payload bytes that incomplete groups may hold together; beyond it shards
  // are dropped until groups expire.
  static constexpr size_t kHeldBytesLimit = 8u << 20;

  // One packet of the channel; the 14-byte header is little-endian.
  struct FecPacket {
    uint32_t seq = 0;
    uint16_t group = 0;
    uint16_t index = 0;
    uint8_t dataShards = 0;
    uint8_t parityShards = 0;
    uint16_t type = 0;
    uint16_t length = 0;
    std::string payload;

    // False when fewer than 14 bytes are given; reads the header only.
    bool readHeader(const uint8_t* bytes, size_t size);
    // Returns the position after the header.
    uint8_t* writeHeader(uint8_t* destination) const;
    // Header (with `length` taken from the payload) and payload.
    std::string encode() const;
  };

  using Clock = std::function<uint32_t()>;
  using LogCallback = std::function<void(const std::string&)>;

  explicit FecAdaptiveConnection(Clock clock = nowMillis32);

  // Handles one received packet: messages for the channel's receiver go to
  // `delivered`, packets to send on the same channel to `out`. Returns 0.
  int input(const std::string& packet, std::vector<std::string>& delivered, std::vector<std::string>& out);

  void setLogCallback(LogCallback callback) { logCallback_ = std::move(callback); }

  // The group size chosen from the server's loss reports.
  uint8_t adaptiveDataShards() const { return adaptiveK_; }
  uint8_t adaptiveParityShards() const { return adaptiveM_; }
  uint8_t lossEstimate() const { return lossEstimate_; }
  uint64_t rebuiltCount() const { return rebuiltCount_; }
  size_t incomingGroupCount() const { return incomingGroups_.size(); }
  size_t heldBytes() const { return heldBytes_; }

 private:
  struct Group {
    uint8_t dataShards = 0;
    uint8_t parityShards = 0;
    bool done = false;
    uint32_t time = 0;
    uint16_t longest = 0;
    std::map<uint16_t, std::shared_ptr<FecPacket>> shards;
  };

  void expireGroups();
  void countInLossWindow(uint32_t seq);
  void sendLossReport(std::vector<std::string>& out);
  void readLossReport(const FecPacket& packet);
  void inputShard(const std::shared_ptr<FecPacket>& packet, std::vector<std::string>& delivered);
  bool acceptableShard(const FecPacket& packet) const;
  void finishGroup(Group& group);
  void codeGroup(Group& group, std::vector<std::string>& rebuilt);
  void deliverShardData(const std::string& payload, std::vector<std::string>& delivered, bool rebuilt);
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  Clock clock_;
  LogCallback logCallback_;

  uint32_t expiryTime_;
  // Held and renewed for a sending direction this client does not use.
  Group outgoingGroup_;
  uint16_t outgoingGroupId_ = 0;
  uint16_t outgoingShardIndex_ = 0;

  std::map<uint16_t, Group> incomingGroups_;
  size_t heldBytes_ = 0;

  uint8_t adaptiveK_ = 7;
  uint8_t adaptiveM_ = 3;
  uint8_t lossEstimate_ = 30;

  uint16_t reportCounter_ = 0;
  uint32_t reportTime_;
  uint32_t lowestSeq_ = 0xFFFFFFFFu;
  uint32_t highestSeq_ = 0;
  uint32_t receivedCount_ = 0;
  uint64_t rebuiltCount_ = 0;
};

}  // namespace btp
