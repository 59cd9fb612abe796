/*
 * Makes X25519 key pairs and shared secrets with libsodium, keeping keys as raw 32-byte strings,
 * and converts bytes to and from Base64. Unusable input makes makeServerKey and fromBase64 throw,
 * while sharedSecret returns an empty string, which its caller must check for.
 */
#include "server_key.h"

#include <sodium.h>

#include <stdexcept>

namespace servicepeer {

extern const char kTestServiceSecretKeyBase64[];

namespace {

void initSodium() {
  // sodium_init may be called repeatedly: it gives 0 the first time, 1 once initialised and -1 on
  // failure, hence the test for below zero.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace

ServerKey makeServerKey(const std::string& secret) {
  initSodium();
  ServerKey key;
  key.secret = secret;
  // An empty secret asks for a fresh random key; any other length than 32 bytes throws below.
  if (key.secret.empty()) {
    key.secret.resize(crypto_scalarmult_curve25519_SCALARBYTES);
    randombytes_buf(&key.secret[0], key.secret.size());
  }
  if (key.secret.size() != crypto_scalarmult_curve25519_SCALARBYTES)
    throw std::invalid_argument("an X25519 secret key has 32 bytes");
  key.publicKey.resize(crypto_scalarmult_curve25519_BYTES);
  crypto_scalarmult_curve25519_base(reinterpret_cast<unsigned char*>(&key.publicKey[0]),
                                    reinterpret_cast<const unsigned char*>(key.secret.data()));
  return key;
}

ServerKey testServerKey() { return makeServerKey(fromBase64(kTestServiceSecretKeyBase64)); }

std::string sharedSecret(const ServerKey& key, const std::string& clientPublicKey) {
  // libsodium reads 32 bytes from the pointer without knowing the string's length, so the size is
  // checked first.
  if (clientPublicKey.size() != crypto_scalarmult_curve25519_BYTES) return std::string();
  std::string shared(crypto_scalarmult_curve25519_BYTES, '\0');
  // Non-zero when the result would be all zeros, as a low-order client key gives.
  if (crypto_scalarmult_curve25519(reinterpret_cast<unsigned char*>(&shared[0]),
                                   reinterpret_cast<const unsigned char*>(key.secret.data()),
                                   reinterpret_cast<const unsigned char*>(clientPublicKey.data())) != 0)
    return std::string();
  return shared;
}

std::string toBase64(const std::string& bytes) {
  initSodium();
  // The length includes the terminating zero: 32 bytes need 44 characters plus 1, and the resize
  // below cuts the text back to 44.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(&text[0], text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.find('\0'));
  return text;
}

std::string fromBase64(const std::string& text) {
  initSodium();
  // Decoded bytes never outnumber the characters, so the text's size is enough room; 44 characters
  // with one padding sign give 32 bytes. Spaces and line breaks are skipped, and with no end
  // pointer passed, other trailing characters count as an error.
  std::string bytes(text.size(), '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), text.data(), text.size(), " \r\n",
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw std::invalid_argument("not Base64 text");
  bytes.resize(length);
  return bytes;
}

}  // namespace servicepeer
