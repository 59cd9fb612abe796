// The peer's X25519 key pairs and the repository's fixed test pair.
#pragma once

#include <string>

namespace servicepeer {

struct ServerKey {
  std::string secret;     // 32 bytes
  std::string publicKey;  // 32 bytes
};

// The pair for `secret` (32 raw bytes); empty: a fresh random pair. Throws
// std::invalid_argument for a secret of another length.
ServerKey makeServerKey(const std::string& secret);
ServerKey testServerKey();

// The X25519 shared secret, or an empty string when libsodium refuses the
// public key (a low-order point).
std::string sharedSecret(const ServerKey& key, const std::string& clientPublicKey);

std::string toBase64(const std::string& bytes);
// Throws std::invalid_argument for text that is not Base64.
std::string fromBase64(const std::string& text);

}  // namespace servicepeer
