/*
 * Seals and opens channel datagrams with the session key. Each lane has its own cipher and mutex,
 * so threads on different lanes do not wait for each other, and setKey and reset go through them
 * one by one. Until a key is set, sealing gives empty datagrams and opening returns false.
 */
#include "kivnet/channel_cipher.h"

#include "kivnet/channel_frame.h"

namespace kiv {
namespace udpcomm {

void ChannelCipher::setKey(const std::string& key) {
  for (Lane& lane : lanes_) {
    std::lock_guard<std::mutex> lock(lane.mutex);
    lane.cipher.setKey(key.data(), key.size());
  }
}

void ChannelCipher::reset() {
  for (Lane& lane : lanes_) {
    std::lock_guard<std::mutex> lock(lane.mutex);
    lane.cipher.reset();
  }
}

std::string ChannelCipher::seal(uint8_t channel, uint64_t sessionId, const void* bytes, size_t length) {
  std::string datagram;
  Lane& own = lanes_[0];
  std::lock_guard<std::mutex> lock(own.mutex);
  if (own.cipher.valid())
    sealClientChannelDatagramInto(own.cipher, channel, sessionId, bytes, length, datagram, &own.gate, kRandomTail);
  return datagram;
}

bool ChannelCipher::sealInto(size_t lane, uint8_t channel, uint64_t sessionId, const std::string* packets,
                             size_t count, std::string* datagrams, int tail) {
  Lane& own = lanes_[lane % kLanes];
  std::lock_guard<std::mutex> lock(own.mutex);
  if (!own.cipher.valid()) {
    // Cleared so that a reused buffer does not keep an earlier datagram.
    for (size_t i = 0; i < count; ++i) datagrams[i].clear();
    return false;
  }
  sealClientChannelDatagramsInto(own.cipher, channel, sessionId, packets, count, datagrams, &own.gate, tail);
  return true;
}

bool ChannelCipher::open(uint8_t* payload, size_t length, std::string& data, size_t lane) {
  return Opener(*this, lane).open(payload, length, data);
}

// The lock is taken on the first call and kept afterwards, so a run of payloads locks the lane
// once. False means only that there is no key; a malformed length throws.
bool ChannelCipher::Opener::open(uint8_t* payload, size_t length, std::string& data) {
  if (!lock_.owns_lock()) lock_ = std::unique_lock<std::mutex>(lane_.mutex);
  if (!lane_.cipher.valid()) return false;
  openServerChannelPayload(lane_.cipher, payload, length, data);
  return true;
}

}  // namespace udpcomm
}  // namespace kiv
