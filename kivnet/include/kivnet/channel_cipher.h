// The session key prepared once for one direction of the data channels.
// Sealing and opening take only this object's lock, never the session's, so
// tunnel packets move while the session's other threads work; any thread may
// call. The lock is a leaf: nothing else is taken while it is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "kivnet/aes_cbc.h"

namespace kiv {
namespace udpcomm {

class ChannelCipher {
 public:
  void setKey(const std::string& key);
  // Once reset nothing is sealed or opened any more.
  void reset();
  // The datagram of `bytes` on `channel`, outer layer included; empty once reset.
  std::string seal(uint8_t channel, uint64_t sessionId, const void* bytes, size_t length);
  // Opens a server datagram's payload in place into `data`; false once reset.
  bool open(uint8_t* payload, size_t length, std::string& data);

 private:
  std::mutex mutex_;
  AesCbcCipher cipher_;  // guarded by mutex_
};

}  // namespace udpcomm
}  // namespace kiv
