// AES in CBC mode without padding: the cipher under the pack format, the
// session's sealed bodies, the outer packet layer and the data channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct evp_cipher_ctx_st;

namespace kiv {

constexpr size_t kAesBlockSize = 16;

// Used when the caller passes an empty IV text; the configuration file passes
// the same 16 characters explicitly.
extern const char kDefaultIvText[];

struct CbcIv {
  uint8_t bytes[kAesBlockSize];
};

// The IV of an IV text: its bytes up to 16, stopping at a zero byte, the
// rest zero; an empty text stands for kDefaultIvText.
CbcIv cbcIvFromText(const std::string& ivText);
CbcIv cbcIvFromText(const char* text, size_t length);

// A message enciphered in place by AesCbcCipher::encryptEach.
struct CbcMessage {
  uint8_t* data;
  size_t length;  // a multiple of 16
};

inline bool isAesKeyLength(size_t length) { return length == 16 || length == 24 || length == 32; }

// Rounds up to whole cipher blocks (zero stays zero).
inline size_t paddedToBlock(size_t length) { return (length + kAesBlockSize - 1) & ~(kAesBlockSize - 1); }

// A prepared AES key: the key schedules are made once (per direction, on first
// use) and reused for every message under the same key. Not thread-safe: a
// cipher belongs to one thread, or to the owner whose lock guards it. Its key
// bytes and schedules are wiped when it is rekeyed, reset or destroyed.
class AesCbcCipher {
 public:
  AesCbcCipher() = default;
  AesCbcCipher(const void* key, size_t length) { setKey(key, length); }
  explicit AesCbcCipher(const std::string& key) { setKey(key.data(), key.size()); }
  ~AesCbcCipher();
  AesCbcCipher(AesCbcCipher&& other) noexcept;
  AesCbcCipher& operator=(AesCbcCipher&& other) noexcept;
  AesCbcCipher(const AesCbcCipher&) = delete;
  AesCbcCipher& operator=(const AesCbcCipher&) = delete;

  // Keeps the prepared schedules when the key is the one already held.
  // A key of another length than 16, 24 or 32 bytes leaves the cipher invalid.
  void setKey(const void* key, size_t length);
  // Forgets and wipes the key: the cipher is invalid afterwards.
  void reset() { release(); }
  bool valid() const { return isAesKeyLength(keyLength_); }
  bool hasKey(const void* key, size_t length) const;
  size_t keyLength() const { return keyLength_; }

  // `length` must be a multiple of 16; `out` may be `in` (in-place). The IV
  // is read, never changed. Throws std::logic_error on an invalid cipher or
  // an unaligned length, std::runtime_error when the cipher library fails.
  void encrypt(const uint8_t* in, uint8_t* out, size_t length, const CbcIv& iv);
  void decrypt(const uint8_t* in, uint8_t* out, size_t length, const CbcIv& iv);
  // Enciphers each message in place, as encrypt(data, data, length, iv) would,
  // and throws as it does (before any message is touched for a bad length).
  // CBC encryption is serial within a message and so leaves the cipher unit
  // mostly waiting; independent messages are run side by side, one block of
  // each per pass, which keeps it busy.
  void encryptEach(const CbcMessage* messages, size_t count, const CbcIv& iv);

 private:
  // One direction's CBC context, kept across messages. Setting a new IV on a
  // context costs about as much as a packet's worth of blocks, so it is never
  // done: the context chains on from the last cipher block it saw (`chain`),
  // and the first block of each message is corrected by chain XOR iv.
  struct Direction {
    evp_cipher_ctx_st* ctx = nullptr;
    uint8_t chain[kAesBlockSize] = {};
  };

  void release();
  void checkUse(size_t length) const;
  void prepare(Direction& direction, bool encrypt, const CbcIv& iv);
  // The block context of encryptEach (no chain of its own).
  void prepareBlocks();
  // Up to kSideBySide messages, none empty (any number of them, one too).
  void encryptSideBySide(const CbcMessage* messages, size_t count, const CbcIv& iv);
  // Runs whole blocks through the context; on failure the context is dropped
  // (its chain is unknown) and std::runtime_error thrown.
  void run(Direction& direction, const uint8_t* in, uint8_t* out, size_t length);

  uint8_t key_[32] = {};
  size_t keyLength_ = 0;
  Direction enc_;
  Direction dec_;
  Direction blocks_;  // single blocks (ECB), for encryptEach
};

// The free functions key a cipher of their own for the one call and wipe it
// afterwards: their keys (file keys, a key exchange's shared secret) are not
// kept anywhere.

// Zero-pads `data` to whole blocks and enciphers it. Empty result when the
// key is not 16, 24 or 32 bytes long.
std::string aesCbcEncrypt(const std::string& key, const std::string& data, const std::string& ivText);

// Deciphers the whole blocks of `data` (a trailing partial block is ignored;
// padding stays in the result). Throws a plain std::exception when the key is
// not 16, 24 or 32 bytes long.
std::string aesCbcDecrypt(const std::string& key, const std::string& data, const std::string& ivText);

}  // namespace kiv
