// The session key prepared once for one direction of the data channels.
// Sealing and opening take only a lock of this object, never the session's,
// so tunnel packets move while the session's other threads work; any thread
// may call. The key is prepared once per lane: sealers (or openers) on
// different lanes, such as batches on different seal-pool workers, never
// wait for each other. Each lane's lock is a leaf: nothing else is taken
// while it is held. reset() wipes the key from every lane.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "kivnet/aes_cbc.h"
#include "kivnet/compression_gate.h"
#include "kivnet/outer_layer.h"
#include "kivnet/seal_pool.h"

namespace kiv {
namespace udpcomm {

class ChannelCipher {
 public:
  static constexpr size_t kLanes = SealPool::kSlots;

  void setKey(const std::string& key);
  // Once reset nothing is sealed or opened any more.
  void reset();
  // The datagram of `bytes` on `channel`, outer layer included; empty once reset.
  std::string seal(uint8_t channel, uint64_t sessionId, const void* bytes, size_t length);
  // The datagrams of `count` packets into `datagrams` (their buffers reused)
  // on `lane` (below kLanes), their ciphers run side by side, each outer
  // tail `tail` bytes long (see shufPacketInPlace); false, and the datagrams
  // empty, once reset.
  bool sealInto(size_t lane, uint8_t channel, uint64_t sessionId, const std::string* packets, size_t count,
                std::string* datagrams, int tail);
  // Opens a server datagram's payload in place into `data` on `lane`; false once reset.
  bool open(uint8_t* payload, size_t length, std::string& data, size_t lane = 0);

 private:
  struct Lane;

 public:
  // One lane held for a run of opens, so that a receive's datagrams take its
  // lock once rather than once each: its lock is taken at the first open and
  // kept until the Opener goes. Nothing else may be locked meanwhile.
  class Opener {
   public:
    Opener(ChannelCipher& cipher, size_t lane) : lane_(cipher.lanes_[lane % kLanes]) {}
    // As ChannelCipher::open.
    bool open(uint8_t* payload, size_t length, std::string& data);

   private:
    Lane& lane_;
    std::unique_lock<std::mutex> lock_;
  };

 private:
  // A cache line or more each: lanes sealing on different cores never touch
  // each other's lock, cipher or counters.
  struct alignas(64) Lane {
    std::mutex mutex;
    AesCbcCipher cipher;  // guarded by mutex
    // Each lane learns on its own whether its payloads shrink; its counters are atomic.
    CompressionGate gate;
  };
  std::array<Lane, kLanes> lanes_;
};

}  // namespace udpcomm
}  // namespace kiv
