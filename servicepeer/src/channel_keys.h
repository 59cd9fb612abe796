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
    for (Slot& s : open) s.cipher.setKey(sessionKey.data(), sessionKey.size());
    for (Slot& s : seal) s.cipher.setKey(sessionKey.data(), sessionKey.size());
  }

  // A cache line or more each: a cipher writes its chain and a gate its
  // counters for every packet, and workers on other cores use the neighbours.
  struct alignas(64) Slot {
    kiv::AesCbcCipher cipher;
    // Whether this slot's downlink payloads shrink (unused on open); atomic.
    kiv::udpcomm::CompressionGate gate;
  };

  // One cipher per slot and direction: a worker runs one job at a time, so
  // no two threads share one. Only the socket thread submits to the inbound
  // lane; any thread may send, so the sending slot 0 is taken under a lock.
  std::array<Slot, kSlots> open;
  std::array<Slot, kSlots> seal;
  std::mutex sealSlotZero;  // guards seal[0]
};

}  // namespace servicepeer
