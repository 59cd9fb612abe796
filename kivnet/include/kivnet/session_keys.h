// A session's keys: the server's X25519 public key, the client's key pair,
// the session key that seals control bodies and data channels, and the
// session key prepared once per data-channel direction.
//
// Thread: everything but sealChannel and openChannel is called with the
// session's lock held, which guards the key texts. sealChannel and
// openChannel take only their direction's ChannelCipher lock (taken after the
// session's lock when both are held), so tunnel packets are sealed and opened
// without the session's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kivnet/channel_cipher.h"
#include "kivnet/session_log.h"

namespace kiv {
namespace udpcomm {

// u32 length and the block under AES-256 keyed by the 32-byte secret shared
// with the server, into `out`; its length (a multiple of 16).
size_t encryptInitBlock(std::string& out, const std::string& block, const std::string& sharedSecret,
                        const std::string& ivText);

class SessionKeys {
 public:
  // A fresh client key pair; `sessionKey` the 32-character session key.
  SessionKeys(const std::string& serverKey, const std::string& sessionKey);
  ~SessionKeys();
  SessionKeys(const SessionKeys&) = delete;
  SessionKeys& operator=(const SessionKeys&) = delete;

  const std::string& serverKey() const { return serverKey_; }
  void setServerKey(const std::string& key) { serverKey_ = key; }
  const std::string& clientPublicKey() const { return clientPublicKey_; }
  // Empty once wiped.
  const std::string& sessionKey() const { return sessionKey_; }
  bool wiped() const { return sessionKey_.empty(); }

  // The init block (session key, device key, application name) sealed under
  // the secret shared with the server's key, IV from seqId; empty (and
  // logged) when the server's key gives no shared secret.
  std::string sealInitBlock(uint32_t seqId, const std::string& deviceKey, const std::string& appName,
                            SessionLog& log);

  // The session key leaves every thread's cipher cache and both channel
  // ciphers, and the key texts are wiped; false when that happened before.
  bool wipe();

  std::string sealChannel(uint8_t channel, uint64_t sessionId, const void* bytes, size_t length) {
    return seal_.seal(channel, sessionId, bytes, length);
  }
  // A batch on a lane of the channel cipher (see ChannelCipher): batches on different lanes seal at once.
  bool sealChannelInto(size_t lane, uint8_t channel, uint64_t sessionId, const std::string* packets, size_t count,
                       std::string* datagrams, int tail) {
    return seal_.sealInto(lane, channel, sessionId, packets, count, datagrams, tail);
  }
  bool openChannel(uint8_t* payload, size_t length, std::string& data, size_t lane = 0) {
    return open_.open(payload, length, data, lane);
  }
  // Opens a run of payloads on `lane` with one hold of its lock (ChannelCipher::Opener).
  ChannelCipher::Opener channelOpener(size_t lane) { return ChannelCipher::Opener(open_, lane); }

 private:
  std::string serverKey_;        // guarded by the session's lock
  std::string clientSecretKey_;  // guarded by the session's lock
  const std::string clientPublicKey_;
  std::string sessionKey_;  // guarded by the session's lock
  ChannelCipher seal_;      // its own lock
  ChannelCipher open_;      // its own lock
};

}  // namespace udpcomm
}  // namespace kiv
