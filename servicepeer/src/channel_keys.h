// The data-channel keys of one session, shared by the session and the lane
// jobs that seal or open its packets. A job holds them by shared_ptr, so a
// session that ends with batches in flight leaves them valid until the last
// job lets go; they are wiped then.
#pragma once

#include <array>
#include <mutex>
#include <string>

#include "kivnet/aes_cbc.h"
#include "kivnet/compression_gate.h"
#include "kivnet/seal_pool.h"

namespace servicepeer {

struct ChannelKeys {
  // A lane's slots: 0 for the submitting thread, 1.. for the pool's workers.
  static constexpr size_t kSlots = kiv::SealPool::kMaxWorkers + 1;

  explicit ChannelKeys(const std::string& sessionKey) {
    for (kiv::AesCbcCipher& c : open) c.setKey(sessionKey.data(), sessionKey.size());
    for (kiv::AesCbcCipher& c : seal) c.setKey(sessionKey.data(), sessionKey.size());
  }

  // One cipher per slot and direction: a worker runs one job at a time, so
  // no two threads share one. Only the socket thread submits to the inbound
  // lane; any thread may send, so the sending slot 0 is taken under a lock.
  std::array<kiv::AesCbcCipher, kSlots> open;
  std::array<kiv::AesCbcCipher, kSlots> seal;
  std::mutex sealSlotZero;  // guards seal[0]
  // Shared by every thread that seals this session's downlink.
  kiv::udpcomm::CompressionGate gate;
};

}  // namespace servicepeer
