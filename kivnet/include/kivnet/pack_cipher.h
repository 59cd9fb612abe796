// A length-prefixed byte string under AES-CBC: the framing of the enciphered
// files and of the data-channel payloads.
#pragma once

#include <string>

#include "kivnet/aes_cbc.h"

namespace kiv {

// u32 length and the bytes, zero-padded and enciphered. Empty result when the
// key is not 16, 24 or 32 bytes long.
std::string packEncrypt(const std::string& key, const std::string& plain, const std::string& ivText);

// The bytes that packEncrypt framed; the padding after them is ignored.
// Throws PACK_LENGTH_ERROR when the deciphered data is too short for its own
// length prefix, a plain std::exception when the key length is wrong.
std::string decryptUnpack(const std::string& key, const std::string& cipherBytes, const std::string& ivText);

// The same with a prepared cipher (which must be valid).
std::string packEncrypt(AesCbcCipher& cipher, const void* plain, size_t length, const CbcIv& iv);
std::string decryptUnpack(AesCbcCipher& cipher, const void* cipherBytes, size_t length, const CbcIv& iv);

}  // namespace kiv
