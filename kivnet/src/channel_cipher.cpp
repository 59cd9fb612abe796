#include "kivnet/channel_cipher.h"

#include "kivnet/channel_frame.h"

namespace kiv {
namespace udpcomm {

void ChannelCipher::setKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  cipher_.setKey(key.data(), key.size());
}

void ChannelCipher::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  cipher_.reset();
}

std::string ChannelCipher::seal(uint8_t channel, uint64_t sessionId, const void* bytes, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!cipher_.valid()) return std::string();
  return sealClientChannelDatagram(cipher_, channel, sessionId, bytes, length);
}

bool ChannelCipher::open(uint8_t* payload, size_t length, std::string& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!cipher_.valid()) return false;
  openServerChannelPayload(cipher_, payload, length, data);
  return true;
}

}  // namespace udpcomm
}  // namespace kiv
