#include "kivnet/aes_cbc.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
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

const EVP_CIPHER* ecbCipherFor(size_t keyLength) {
  switch (keyLength) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

// Messages enciphered side by side: 16 keep the pipeline full, and more
// gain nothing (measured).
constexpr size_t kSideBySide = 16;

const EVP_CIPHER* cbcCipherFor(size_t keyLength) {
  switch (keyLength) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
  }
}

[[noreturn]] void cipherFailure() { throw std::runtime_error("AES-CBC: the cipher library failed"); }

void xorBlock(uint8_t* target, const uint8_t* a, const uint8_t* b) {
  for (size_t i = 0; i < kAesBlockSize; ++i) target[i] ^= uint8_t(a[i] ^ b[i]);
}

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
    blocks_ = other.blocks_;
    other.enc_.ctx = other.dec_.ctx = other.blocks_.ctx = nullptr;
    other.keyLength_ = 0;
    OPENSSL_cleanse(other.key_, sizeof other.key_);
  }
  return *this;
}

void AesCbcCipher::release() {
  // Freeing a context wipes its key schedule with it.
  EVP_CIPHER_CTX_free(enc_.ctx);
  EVP_CIPHER_CTX_free(dec_.ctx);
  EVP_CIPHER_CTX_free(blocks_.ctx);
  enc_ = Direction();
  dec_ = Direction();
  blocks_ = Direction();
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

void AesCbcCipher::prepare(Direction& direction, bool encrypt, const CbcIv& iv) {
  if (direction.ctx != nullptr) return;
  // First use: the key schedule is made once, the chain starts at this IV.
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> fresh(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!fresh || EVP_CipherInit_ex(fresh.get(), cbcCipherFor(keyLength_), nullptr, key_, iv.bytes, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(fresh.get(), 0) != 1)
    cipherFailure();
  direction.ctx = fresh.release();
  std::memcpy(direction.chain, iv.bytes, kAesBlockSize);
}

void AesCbcCipher::prepareBlocks() {
  if (blocks_.ctx != nullptr) return;
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> fresh(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!fresh || EVP_CipherInit_ex(fresh.get(), ecbCipherFor(keyLength_), nullptr, key_, nullptr, 1) != 1 ||
      EVP_CIPHER_CTX_set_padding(fresh.get(), 0) != 1)
    cipherFailure();
  blocks_.ctx = fresh.release();
}

void AesCbcCipher::run(Direction& direction, const uint8_t* in, uint8_t* out, size_t length) {
  while (length > 0) {
    // EVP counts in int; very large inputs go in pieces, each chained to the
    // previous one by the context.
    size_t piece = length > (size_t(1) << 30) ? (size_t(1) << 30) : length;
    int produced = 0;
    if (EVP_CipherUpdate(direction.ctx, out, &produced, in, int(piece)) != 1 || size_t(produced) != piece) {
      EVP_CIPHER_CTX_free(direction.ctx);
      direction.ctx = nullptr;
      cipherFailure();
    }
    in += piece;
    out += piece;
    length -= piece;
  }
}

void AesCbcCipher::encrypt(const uint8_t* in, uint8_t* out, size_t length, const CbcIv& iv) {
  checkUse(length);
  if (length == 0) return;
  prepare(enc_, true, iv);
  // The context XORs its chain into the first block; giving it
  // block XOR chain XOR iv makes that block chain to `iv` instead.
  uint8_t first[kAesBlockSize];
  std::memcpy(first, in, kAesBlockSize);
  xorBlock(first, enc_.chain, iv.bytes);
  run(enc_, first, out, kAesBlockSize);
  run(enc_, in + kAesBlockSize, out + kAesBlockSize, length - kAesBlockSize);
  std::memcpy(enc_.chain, out + length - kAesBlockSize, kAesBlockSize);
}

void AesCbcCipher::encryptEach(const CbcMessage* messages, size_t count, const CbcIv& iv) {
  // Every length before any message is touched.
  for (size_t i = 0; i < count; ++i) checkUse(messages[i].length);
  CbcMessage group[kSideBySide];
  size_t inGroup = 0;
  for (size_t i = 0; i < count; ++i) {
    if (messages[i].length == 0) continue;
    group[inGroup++] = messages[i];
    if (inGroup == kSideBySide) {
      encryptSideBySide(group, inGroup, iv);
      inGroup = 0;
    }
  }
  encryptSideBySide(group, inGroup, iv);
}

void AesCbcCipher::encryptSideBySide(const CbcMessage* messages, size_t count, const CbcIv& iv) {
  if (count == 0) return;
  // Alone, a message goes faster through the chained context than block by block.
  if (count == 1) {
    encrypt(messages[0].data, messages[0].data, messages[0].length, iv);
    return;
  }
  prepareBlocks();
  // Longest first: the messages still running are always the first `running`.
  CbcMessage sorted[kSideBySide];
  std::copy(messages, messages + count, sorted);
  std::stable_sort(sorted, sorted + count,
                   [](const CbcMessage& a, const CbcMessage& b) { return a.length > b.length; });
  const uint8_t* previous[kSideBySide];
  for (size_t k = 0; k < count; ++k) previous[k] = iv.bytes;
  alignas(16) uint8_t blocks[kSideBySide * kAesBlockSize];
  size_t running = count;
  for (size_t offset = 0; running > 0; offset += kAesBlockSize) {
    while (running > 0 && sorted[running - 1].length <= offset) --running;
    if (running == 0) break;
    // Each message's next plain block, chained to its previous cipher block.
    for (size_t k = 0; k < running; ++k) {
      // In two words: byte by byte this loop costs more than the cipher.
      uint64_t plain[2], chain[2];
      std::memcpy(plain, sorted[k].data + offset, kAesBlockSize);
      std::memcpy(chain, previous[k], kAesBlockSize);
      plain[0] ^= chain[0];
      plain[1] ^= chain[1];
      std::memcpy(blocks + k * kAesBlockSize, plain, kAesBlockSize);
    }
    run(blocks_, blocks, blocks, running * kAesBlockSize);
    for (size_t k = 0; k < running; ++k) {
      uint8_t* cipherBlock = sorted[k].data + offset;
      std::memcpy(cipherBlock, blocks + k * kAesBlockSize, kAesBlockSize);
      previous[k] = cipherBlock;
    }
  }
}

void AesCbcCipher::decrypt(const uint8_t* in, uint8_t* out, size_t length, const CbcIv& iv) {
  checkUse(length);
  if (length == 0) return;
  prepare(dec_, false, iv);
  // The last cipher block is the next message's chain; in place it is about
  // to be overwritten.
  uint8_t last[kAesBlockSize];
  std::memcpy(last, in + length - kAesBlockSize, kAesBlockSize);
  run(dec_, in, out, length);
  // The context XORed its chain into the first block where `iv` belongs.
  xorBlock(out, dec_.chain, iv.bytes);
  std::memcpy(dec_.chain, last, kAesBlockSize);
}

namespace {

// A cipher keyed for one call: its key and schedules are wiped when the call
// returns.
std::string encryptOnce(const std::string& key, const std::string& data, const std::string& ivText) {
  std::string out(paddedToBlock(data.size()), '\0');
  if (out.empty()) return out;
  std::memcpy(&out[0], data.data(), data.size());
  auto* p = reinterpret_cast<uint8_t*>(&out[0]);
  AesCbcCipher(key).encrypt(p, p, out.size(), cbcIvFromText(ivText));
  return out;
}

}  // namespace

std::string aesCbcEncrypt(const std::string& key, const std::string& data, const std::string& ivText) {
  if (!isAesKeyLength(key.size())) return std::string();
  return encryptOnce(key, data, ivText);
}

std::string aesCbcDecrypt(const std::string& key, const std::string& data, const std::string& ivText) {
  if (!isAesKeyLength(key.size())) throw std::exception();
  size_t whole = data.size() - data.size() % kAesBlockSize;
  std::string out(whole, '\0');
  if (whole == 0) return out;
  AesCbcCipher(key).decrypt(reinterpret_cast<const uint8_t*>(data.data()), reinterpret_cast<uint8_t*>(&out[0]), whole,
                            cbcIvFromText(ivText));
  return out;
}

}  // namespace kiv
