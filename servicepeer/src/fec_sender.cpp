/*
 * Frames messages as data shards and adds Reed-Solomon parity per group. send() and flush() both
 * go through addShard(), which emits each shard at once and keeps a copy; the shard that fills the
 * group triggers finishGroup(), which computes parity from the copies and opens the way for the
 * next group.
 */
#include "fec_sender.h"

#include <algorithm>

#include "kivnet/fec_adaptive_connection.h"

namespace servicepeer {

using FecPacket = btp::FecAdaptiveConnection::FecPacket;

// An invalid size is ignored and the previous one stays. A valid one waits in nextK_ and nextM_,
// because packets of the open group have already announced its size.
void FecSender::setGroupSize(uint8_t dataShards, uint8_t parityShards) {
  // A group needs a data shard and fits the codec's 255 shards.
  if (dataShards == 0 || int(dataShards) + int(parityShards) > kiv::kRsMaxShards) return;
  nextK_ = dataShards;
  nextM_ = parityShards;
}

bool FecSender::send(const std::string& message, std::vector<std::string>& out) {
  if (message.size() > kMaxMessage) return false;
  std::string payload(2 + message.size(), '\0');
  // The length goes first, low byte first: 300 bytes gives 0x2C, 0x01. It lets the real end be
  // found after zero-padding.
  payload[0] = char(message.size() & 0xFF);
  payload[1] = char(message.size() >> 8);
  std::copy(message.begin(), message.end(), payload.begin() + 2);
  addShard(std::move(payload), out);
  return true;
}

void FecSender::flush(std::vector<std::string>& out) {
  while (groupOpen()) addShard(std::string(2, '\0'), out);
}

void FecSender::addShard(std::string payload, std::vector<std::string>& out) {
  if (payloads_.empty()) {
    k_ = nextK_;
    m_ = nextM_;
    longest_ = 0;
  }
  longest_ = std::max(longest_, payload.size());
  // The packet is built before the payload is moved away, and goes out unpadded; only the stored
  // copy is padded later.
  out.push_back(packet(uint16_t(payloads_.size()), btp::FecAdaptiveConnection::kTypeData, payload));
  payloads_.push_back(std::move(payload));
  if (payloads_.size() == k_) finishGroup(out);
}

void FecSender::finishGroup(std::vector<std::string>& out) {
  if (m_ > 0) {
    if (!codec_ || codec_->dataShards != k_ || codec_->parityShards != m_) codec_ = kiv::rsNewCodec(k_, m_);
    // Without a codec the group still closes, just with no parity.
    if (codec_) {
      // Every data shard counts with its payload zero-padded to the longest.
      for (std::string& p : payloads_) p.resize(longest_, '\0');
      std::vector<const uint8_t*> inputs;
      for (const std::string& p : payloads_) inputs.push_back(reinterpret_cast<const uint8_t*>(p.data()));
      std::vector<std::string> parity(m_, std::string(longest_, '\0'));
      std::vector<uint8_t*> outputs;
      for (std::string& p : parity) outputs.push_back(reinterpret_cast<uint8_t*>(&p[0]));
      kiv::rsCodeShards(codec_->parityMatrix.data(), inputs.data(), outputs.data(), k_, m_, longest_);
      // Parity indexes continue after the data: with k = 7 and m = 3 they are 7, 8 and 9.
      for (int i = 0; i < m_; ++i) out.push_back(packet(uint16_t(k_ + i), kTypeParity, parity[size_t(i)]));
    }
  }
  payloads_.clear();
  // A 16-bit counter, so 65535 is followed by 0.
  ++group_;
}

std::string FecSender::packet(uint16_t index, uint16_t type, const std::string& payload) {
  FecPacket p;
  p.seq = seq_++;
  p.group = group_;
  p.index = index;
  p.dataShards = k_;
  p.parityShards = m_;
  p.type = type;
  p.payload = payload;
  return p.encode();
}

}  // namespace servicepeer
