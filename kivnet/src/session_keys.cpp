// A session's secrets, and their end: nothing of its key is left behind, in
// its own ciphers, in any thread's cipher cache or in its key texts.
#include "kivnet/session_keys.h"

#include <sodium.h>

#include <stdexcept>

#include "kivnet/channel_iv.h"
#include "kivnet/control_bodies.h"
#include "kivnet/pack_cipher.h"
#include "kivnet/thread_cipher_cache.h"

namespace kiv {
namespace udpcomm {

namespace {

std::string randomSecretKey() {
  if (sodium_init() < 0) throw std::runtime_error("UdpClientSession: the crypto library cannot start");
  std::string key(crypto_scalarmult_curve25519_SCALARBYTES, '\0');
  randombytes_buf(&key[0], key.size());
  return key;
}

std::string publicKeyOf(const std::string& secretKey) {
  std::string key(crypto_scalarmult_curve25519_BYTES, '\0');
  crypto_scalarmult_curve25519_base(reinterpret_cast<unsigned char*>(&key[0]),
                                    reinterpret_cast<const unsigned char*>(secretKey.data()));
  return key;
}

void wipeText(std::string& text) {
  if (text.empty()) return;
  sodium_memzero(&text[0], text.size());
  text.clear();
}

}  // namespace

SessionKeys::SessionKeys(const std::string& serverKey, const std::string& sessionKey)
    : serverKey_(serverKey),
      clientSecretKey_(randomSecretKey()),
      clientPublicKey_(publicKeyOf(clientSecretKey_)),
      sessionKey_(sessionKey) {
  seal_.setKey(sessionKey_);
  open_.setKey(sessionKey_);
}

SessionKeys::~SessionKeys() {
  wipe();
  wipeText(clientSecretKey_);
}

size_t encryptInitBlock(std::string& out, const std::string& block, const std::string& sharedSecret,
                        const std::string& ivText) {
  out = packEncrypt(sharedSecret, block, ivText);
  return out.size();
}

std::string SessionKeys::sealInitBlock(uint32_t seqId, const std::string& deviceKey, const std::string& appName,
                                       SessionLog& log) {
  // The block carries the session key: its copies are wiped once it is sealed.
  InitBlock init{serverKey_, sessionKey_, deviceKey, appName};
  std::string block = writeInitBlock(init);
  wipeText(init.sessionKey);
  std::string sealed;
  std::string secret(crypto_scalarmult_curve25519_BYTES, '\0');
  bool keyed = serverKey_.size() == crypto_scalarmult_curve25519_BYTES &&
               crypto_scalarmult_curve25519(reinterpret_cast<unsigned char*>(&secret[0]),
                                            reinterpret_cast<const unsigned char*>(clientSecretKey_.data()),
                                            reinterpret_cast<const unsigned char*>(serverKey_.data())) == 0;
  if (keyed)
    encryptInitBlock(sealed, block, secret, channelIv(seqId));
  else
    log.log("asyncStartSession, no shared secret with the server key (size %zu), init block left empty\n",
            serverKey_.size());
  wipeText(secret);
  wipeText(block);
  return sealed;
}

bool SessionKeys::wipe() {
  if (wiped()) return false;
  forgetCachedKey(sessionKey_);
  seal_.reset();
  open_.reset();
  wipeText(sessionKey_);
  // No key exchange follows the end of a session: the owner makes a new one.
  wipeText(clientSecretKey_);
  return true;
}

}  // namespace udpcomm
}  // namespace kiv
