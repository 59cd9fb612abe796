#include "kivnet/aes_cbc.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>

namespace kiv {

const char kDefaultIvText[] = "2468135702468135";

CbcIv cbcIvFromText(const char* text, size_t length) {
  if (length == 0) {
    text = kDefaultIvText;
    length = kAesBlockSize;
  }
  CbcIv iv{};
  for (size_t i = 0; i < length && i < kAesBlockSize && text[i] != 0; ++i) iv.bytes[i] = uint8_t(text[i]);
  return iv;
}

CbcIv cbcIvFromText(const std::string& ivText) { return cbcIvFromText(ivText.data(), ivText.size()); }

namespace {

const EVP_CIPHER* cbcCipherFor(size_t keyLength) {
  switch (keyLength) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
  }
}

const EVP_CIPHER* ecbCipherFor(size_t keyLength) {
  switch (keyLength) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

[[noreturn]] void cipherFailure() { throw std::runtime_error("AES-CBC: the cipher library failed"); }

}  // namespace

AesCbcCipher::~AesCbcCipher() { release(); }

AesCbcCipher::AesCbcCipher(AesCbcCipher&& other) noexcept { *this = std::move(other); }

AesCbcCipher& AesCbcCipher::operator=(AesCbcCipher&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(key_, other.key_, sizeof key_);
    keyLength_ = other.keyLength_;
    enc_ = other.enc_;
    dec_ = other.dec_;
    other.enc_ = other.dec_ = nullptr;
    other.keyLength_ = 0;
    OPENSSL_cleanse(other.key_, sizeof other.key_);
  }
  return *this;
}

void AesCbcCipher::release() {
  EVP_CIPHER_CTX_free(enc_);
  EVP_CIPHER_CTX_free(dec_);
  enc_ = dec_ = nullptr;
  keyLength_ = 0;
  OPENSSL_cleanse(key_, sizeof key_);
}

bool AesCbcCipher::hasKey(const void* key, size_t length) const {
  return valid() && length == keyLength_ && std::memcmp(key, key_, length) == 0;
}

void AesCbcCipher::setKey(const void* key, size_t length) {
  if (hasKey(key, length)) return;
  release();
  if (!isAesKeyLength(length)) return;
  std::memcpy(key_, key, length);
  keyLength_ = length;
}

void AesCbcCipher::checkUse(size_t length) const {
  if (!valid()) throw std::logic_error("AES-CBC: no valid key");
  if (length % kAesBlockSize != 0) throw std::logic_error("AES-CBC: length is not a multiple of 16");
}

void AesCbcCipher::encrypt(const uint8_t* in, uint8_t* out, size_t length, const CbcIv& iv) {
  checkUse(length);
  if (enc_ == nullptr) {
    // First use: make the key schedule once.
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> fresh(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!fresh || EVP_CipherInit_ex(fresh.get(), cbcCipherFor(keyLength_), nullptr, key_, iv.bytes, 1) != 1 ||
        EVP_CIPHER_CTX_set_padding(fresh.get(), 0) != 1)
      cipherFailure();
    enc_ = fresh.release();
  } else if (EVP_CipherInit_ex(enc_, nullptr, nullptr, nullptr, iv.bytes, -1) != 1) {
    // Only the IV is reset; the key schedule stays.
    cipherFailure();
  }
  while (length > 0) {
    // EVP counts in int; very large inputs go in pieces, each chained to the
    // previous one by the context.
    size_t piece = length > (size_t(1) << 30) ? (size_t(1) << 30) : length;
    int produced = 0;
    if (EVP_CipherUpdate(enc_, out, &produced, in, int(piece)) != 1 || size_t(produced) != piece) cipherFailure();
    in += piece;
    out += piece;
    length -= piece;
  }
}

void AesCbcCipher::decrypt(const uint8_t* in, uint8_t* out, size_t length, const CbcIv& iv) {
  checkUse(length);
  if (dec_ == nullptr) {
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> fresh(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!fresh || EVP_CipherInit_ex(fresh.get(), ecbCipherFor(keyLength_), nullptr, key_, nullptr, 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(fresh.get(), 0) != 1)
      cipherFailure();
    dec_ = fresh.release();
  }
  // A CBC block deciphers to the ECB decipherment of its cipher block XOR the cipher block
  // before it (the IV for the first): the context then needs no new IV for each message,
  // which is most of the cost of a packet-sized one. The cipher blocks are kept aside, since
  // `out` may be `in`.
  constexpr size_t kPiece = 4096;
  uint8_t cipherBlocks[kPiece];
  uint8_t previous[kAesBlockSize];
  std::memcpy(previous, iv.bytes, kAesBlockSize);
  while (length > 0) {
    const size_t piece = length < kPiece ? length : kPiece;
    std::memcpy(cipherBlocks, in, piece);
    int produced = 0;
    if (EVP_CipherUpdate(dec_, out, &produced, cipherBlocks, int(piece)) != 1 || size_t(produced) != piece)
      cipherFailure();
    for (size_t i = 0; i < kAesBlockSize; ++i) out[i] ^= previous[i];
    for (size_t i = kAesBlockSize; i < piece; ++i) out[i] ^= cipherBlocks[i - kAesBlockSize];
    std::memcpy(previous, cipherBlocks + piece - kAesBlockSize, kAesBlockSize);
    in += piece;
    out += piece;
    length -= piece;
  }
}

namespace {

// A handful of keys covers a thread's working set (the session key of each
// session it serves, a file key); the least recently used one is replaced.
constexpr size_t kThreadCipherSlots = 4;

struct ThreadCipherCache {
  AesCbcCipher slots[kThreadCipherSlots];
  uint64_t lastUse[kThreadCipherSlots] = {};
  uint64_t clock = 0;
};

}  // namespace

AesCbcCipher& threadCipherFor(const std::string& key) {
  if (!isAesKeyLength(key.size())) throw std::logic_error("AES-CBC: invalid key length");
  thread_local ThreadCipherCache cache;
  size_t victim = 0;
  for (size_t i = 0; i < kThreadCipherSlots; ++i) {
    if (cache.slots[i].hasKey(key.data(), key.size())) {
      cache.lastUse[i] = ++cache.clock;
      return cache.slots[i];
    }
    if (cache.lastUse[i] < cache.lastUse[victim]) victim = i;
  }
  cache.slots[victim].setKey(key.data(), key.size());
  cache.lastUse[victim] = ++cache.clock;
  return cache.slots[victim];
}

std::string aesCbcEncrypt(const std::string& key, const std::string& data, const std::string& ivText) {
  if (!isAesKeyLength(key.size())) return std::string();
  std::string out(paddedToBlock(data.size()), '\0');
  if (out.empty()) return out;
  std::memcpy(&out[0], data.data(), data.size());
  auto* p = reinterpret_cast<uint8_t*>(&out[0]);
  threadCipherFor(key).encrypt(p, p, out.size(), cbcIvFromText(ivText));
  return out;
}

std::string aesCbcDecrypt(const std::string& key, const std::string& data, const std::string& ivText) {
  if (!isAesKeyLength(key.size())) throw std::exception();
  size_t whole = data.size() - data.size() % kAesBlockSize;
  std::string out(whole, '\0');
  if (whole == 0) return out;
  threadCipherFor(key).decrypt(reinterpret_cast<const uint8_t*>(data.data()), reinterpret_cast<uint8_t*>(&out[0]),
                               whole, cbcIvFromText(ivText));
  return out;
}

}  // namespace kiv
