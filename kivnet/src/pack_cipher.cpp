#include "kivnet/pack_cipher.h"

#include <cstring>
#include <exception>

#include "kivnet/pack.h"

namespace kiv {

std::string packEncrypt(AesCbcCipher& cipher, const void* plain, size_t length, const CbcIv& iv) {
  std::string out(paddedToBlock(4 + length), '\0');
  auto* p = reinterpret_cast<uint8_t*>(&out[0]);
  storeBe32(p, uint32_t(length));
  if (length > 0) std::memcpy(p + 4, plain, length);
  cipher.encrypt(p, p, out.size(), iv);
  return out;
}

std::string decryptUnpack(AesCbcCipher& cipher, const void* cipherBytes, size_t length, const CbcIv& iv) {
  size_t whole = length - length % kAesBlockSize;
  if (whole == 0) throw PACK_LENGTH_ERROR;
  std::string plain(whole, '\0');
  auto* p = reinterpret_cast<uint8_t*>(&plain[0]);
  cipher.decrypt(static_cast<const uint8_t*>(cipherBytes), p, whole, iv);
  uint32_t n = loadBe32(p);
  if (n > whole - 4) throw PACK_LENGTH_ERROR;
  // Shift the framed bytes to the front instead of copying them out again.
  plain.erase(0, 4);
  plain.resize(n);
  return plain;
}

std::string packEncrypt(const std::string& key, const std::string& plain, const std::string& ivText) {
  if (!isAesKeyLength(key.size())) return std::string();
  // Keyed for this call only: file keys and a key exchange's secret are not kept.
  AesCbcCipher cipher(key);
  return packEncrypt(cipher, plain.data(), plain.size(), cbcIvFromText(ivText));
}

std::string decryptUnpack(const std::string& key, const std::string& cipherBytes, const std::string& ivText) {
  if (!isAesKeyLength(key.size())) throw std::exception();
  AesCbcCipher cipher(key);
  return decryptUnpack(cipher, cipherBytes.data(), cipherBytes.size(), cbcIvFromText(ivText));
}

}  // namespace kiv
