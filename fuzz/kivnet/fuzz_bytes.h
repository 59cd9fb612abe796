// Helpers shared by the networking library's fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kivnet/aes_cbc.h"
#include "kivnet/pack.h"

namespace fuzzkiv {

// The 32-character session key every target seals with.
inline const std::string& sessionKey() {
  static const std::string key = "Qm7#vT2p9LxR4kWz8NcY1sHd6FgJ3bAe";
  return key;
}

inline std::string bytesOf(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

inline const uint8_t* bytePtr(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
inline uint8_t* bytePtr(std::string& s) { return reinterpret_cast<uint8_t*>(&s[0]); }

inline uint32_t be32At(const std::string& s, size_t offset) { return kiv::loadBe32(bytePtr(s) + offset); }
inline uint64_t be64At(const std::string& s, size_t offset) { return kiv::loadBe64(bytePtr(s) + offset); }

// `plain` zero-padded to whole blocks and enciphered: what a sender puts on
// the wire, so that a target can hand the fuzzer's plaintext to a reader
// that deciphers first.
inline std::string encipherPadded(kiv::AesCbcCipher& cipher, const std::string& plain, const kiv::CbcIv& iv) {
  std::string out(plain);
  out.resize(kiv::paddedToBlock(out.size()), '\0');
  if (!out.empty()) cipher.encrypt(bytePtr(out), bytePtr(out), out.size(), iv);
  return out;
}

}  // namespace fuzzkiv
