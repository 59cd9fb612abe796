/*
 * Checks the AES-CBC code three ways: against the openssl command line, against itself in a round
 * trip, and the kept cipher object against the one-shot functions. The one-shot calls take the IV
 * as text and fill the last block with zeros, while the cipher object takes a ready IV and whole
 * blocks. The openssl comparison anchors the one-shot results, and most of the later tests use
 * those as their reference. What the cipher object tests look for is state leaking from one
 * message, IV or key into the next.
 */
#include "kivnet/aes_cbc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tool_runner.h"
#include "random_bytes.h"

using kiv::AesCbcCipher;
using kiv::CbcIv;

namespace {

const char kOpenssl[] = "/usr/bin/openssl";

// The length is given outright because an IV may hold zero bytes, at which a plain C string would
// end.
std::string ivBytes(const CbcIv& iv) { return std::string(reinterpret_cast<const char*>(iv.bytes), 16); }

using kivtest::randomBytes;

// Runs one message through openssl as an independent reference. The key's length picks the
// variant, so 24 bytes give aes-192-cbc. With -nopad the tool neither adds nor strips padding, so
// data must already be a whole number of 16-byte blocks.
std::string opensslCbc(bool decrypt, const std::string& key, const std::string& iv, const std::string& data) {
  std::string out;
  std::string cmd = std::string(kOpenssl) + " enc -aes-" + std::to_string(key.size() * 8) + "-cbc -nopad" +
                    (decrypt ? " -d" : "") + " -K " + kivtest::toHex(key) + " -iv " + kivtest::toHex(iv);
  kivtest::runTool(cmd, data, out);
  return out;
}

}  // namespace

TEST(CbcIv, FollowsTheIvTextRules) {
  struct Case {
    std::string text;
    std::string iv;
  };
  // Short text is filled up with zeros to 16 bytes, long text is cut after 16, and a zero byte
  // ends the text, so "ab\0cd" counts as "ab". The texts with a zero inside are built with a
  // length, or the literal would lose its tail before reaching the function.
  const Case cases[] = {
      {"abc", std::string("abc") + std::string(13, '\0')},
      {"", "2468135702468135"},
      {"0123456789abcdefXYZ", "0123456789abcdef"},
      {std::string("ab\0cd", 5), std::string("ab") + std::string(14, '\0')},
      {std::string("\0x", 2), std::string(16, '\0')},
      {"PV&TNB58hJW#9xuC", "PV&TNB58hJW#9xuC"},
  };
  for (const Case& c : cases) EXPECT_EQ(ivBytes(kiv::cbcIvFromText(c.text)), c.iv) << kivtest::toHex(c.text);
}

TEST(AesCbc, MatchesOpensslForEveryKeySizeAndLength) {
  if (!kivtest::toolAvailable(kOpenssl)) GTEST_SKIP() << "openssl is not installed";
  const std::string ivText = "iv-text-123";
  const std::string iv = ivBytes(kiv::cbcIvFromText(ivText));
  for (size_t keyLength : {16, 24, 32}) {
    std::string key = randomBytes(keyLength, unsigned(keyLength));
    for (size_t n : {1, 15, 16, 17, 100, 1350, 4096, 9000}) {
      std::string data = randomBytes(n, unsigned(n));
      // The one-shot encryption fills with zeros up to the block: 17 bytes become 32 with 15
      // zeros, while 16 stay 16. The tool runs without padding and needs the same fill done by
      // hand.
      std::string padded = data + std::string(kiv::paddedToBlock(n) - n, '\0');
      std::string mine = kiv::aesCbcEncrypt(key, data, ivText);
      EXPECT_EQ(mine, opensslCbc(false, key, iv, padded)) << keyLength << "/" << n;
      // Deciphering gives back the padded text, not data: the zero fill is not stripped, so a
      // caller has to know the real length.
      EXPECT_EQ(kiv::aesCbcDecrypt(key, mine, ivText), padded) << keyLength << "/" << n;
      EXPECT_EQ(opensslCbc(true, key, iv, mine), padded) << keyLength << "/" << n;
    }
  }
}

TEST(AesCbc, EmptyDataStaysEmpty) {
  std::string key(32, 'k');
  EXPECT_EQ(kiv::aesCbcEncrypt(key, "", ""), "");
  EXPECT_EQ(kiv::aesCbcDecrypt(key, "", ""), "");
}

TEST(AesCbc, WrongKeyLengthGivesEmptyOrThrows) {
  // 20 bytes is none of the AES key lengths 16, 24 and 32. Encrypting reports that with an empty
  // result, decrypting with an exception, so callers must handle the two differently.
  std::string key(20, 'k');
  EXPECT_EQ(kiv::aesCbcEncrypt(key, "data", ""), "");
  EXPECT_THROW(kiv::aesCbcDecrypt(key, std::string(16, 'x'), ""), std::exception);
  EXPECT_EQ(kiv::aesCbcEncrypt("", "data", ""), "");
}

TEST(AesCbc, DecryptIgnoresATrailingPartialBlock) {
  std::string key(16, 'k');
  std::string cipher = kiv::aesCbcEncrypt(key, "sixteen bytes!!!", "");
  // Of these 20 bytes only the first 16 are deciphered and the 4 of "tail" are dropped. "short"
  // has no whole block at all, which gives an empty result rather than an error.
  std::string plain = kiv::aesCbcDecrypt(key, cipher + "tail", "");
  EXPECT_EQ(plain, "sixteen bytes!!!");
  EXPECT_EQ(kiv::aesCbcDecrypt(key, "short", ""), "");
}

TEST(AesCbcCipher, InPlaceEqualsOutOfPlaceAndLeavesTheIvAlone) {
  std::string key = randomBytes(32, 1);
  AesCbcCipher cipher(key);
  ASSERT_TRUE(cipher.valid());
  CbcIv iv = kiv::cbcIvFromText("0123456789abcdef");
  // The same iv serves every call below, so a cipher that wrote its chaining value back into it
  // would spoil the later results.
  const CbcIv before = iv;
  std::string data = randomBytes(64, 2);
  std::string out(64, '\0');
  cipher.encrypt(reinterpret_cast<const uint8_t*>(data.data()), reinterpret_cast<uint8_t*>(&out[0]), 64, iv);
  EXPECT_EQ(std::memcmp(iv.bytes, before.bytes, 16), 0);
  std::string inPlace = data;
  auto* p = reinterpret_cast<uint8_t*>(&inPlace[0]);
  cipher.encrypt(p, p, 64, iv);
  EXPECT_EQ(inPlace, out);
  cipher.decrypt(p, p, 64, iv);
  EXPECT_EQ(inPlace, data);
  EXPECT_EQ(out, kiv::aesCbcEncrypt(key, data, "0123456789abcdef"));
}

// Deciphering in place reads each cipher block after the one before it was overwritten,
// also where a long message is worked through in pieces.
TEST(AesCbcCipher, DecipheringInPlaceAcrossLongMessages) {
  std::string key = randomBytes(16, 3);
  AesCbcCipher cipher(key);
  const CbcIv iv = kiv::cbcIvFromText("fedcba9876543210");
  // The lengths sit one block below, at and one block above 4096, and 12304 is three times 4096
  // plus one block. A chaining block lost between pieces would garble the text after the boundary.
  for (size_t n : {16, 4080, 4096, 4112, 12304}) {
    const std::string data = randomBytes(n, unsigned(n));
    std::string text = data;
    auto* p = reinterpret_cast<uint8_t*>(&text[0]);
    cipher.encrypt(p, p, n, iv);
    EXPECT_EQ(text, kiv::aesCbcEncrypt(key, data, "fedcba9876543210")) << n;
    cipher.decrypt(p, p, n, iv);
    EXPECT_EQ(text, data) << n;
  }
}

// A kept cipher chains on from its last message; each message must still
// come out as a fresh cipher with that message's IV makes it.
TEST(AesCbcCipher, MessagesUnderChangingIvsMatchAFreshCipher) {
  std::string key = randomBytes(32, 7);
  AesCbcCipher kept(key);
  // "1111" comes back after other IVs were used, so a cipher that only noticed a change from the
  // first IV, or kept an old chain, would differ from the fresh one.
  const char* const ivs[] = {"1111", "2222222222222222", "", "1111", "-123-123-123-123"};
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < sizeof ivs / sizeof ivs[0]; ++i) {
      // Lengths go from 1 block (i 0, round 0) to 30 (i 4, round 1: 28 + 1, plus 1), so each
      // message has a length of its own.
      const size_t n = 16 * (1 + (i * 7 + size_t(round)) % 90);
      const std::string data = randomBytes(n, unsigned(100 * round + i));
      const CbcIv iv = kiv::cbcIvFromText(ivs[i]);
      const std::string expect = kiv::aesCbcEncrypt(key, data, ivs[i]);
      std::string sealed(n, '\0');
      kept.encrypt(reinterpret_cast<const uint8_t*>(data.data()), reinterpret_cast<uint8_t*>(&sealed[0]), n, iv);
      EXPECT_EQ(sealed, expect) << i;
      std::string opened(n, '\0');
      // Deciphers into a second buffer first, because sealed is still needed as input for the
      // in-place pass below.
      kept.decrypt(reinterpret_cast<const uint8_t*>(sealed.data()), reinterpret_cast<uint8_t*>(&opened[0]), n, iv);
      EXPECT_EQ(opened, data) << i;
      auto* p = reinterpret_cast<uint8_t*>(&sealed[0]);
      kept.decrypt(p, p, n, iv);
      EXPECT_EQ(sealed, data) << i;
    }
  }
}

// Messages run side by side must each come out as encrypt() makes it alone:
// unequal lengths (the shorter ones leave the run early), empty ones, more
// than one group's worth, and encrypt() between the runs (its own chain).
TEST(AesCbcCipher, MessagesSideBySideMatchOneByOne) {
  struct Case {
    const char* name;
    size_t keyLength;
    std::vector<size_t> blocks;  // each message's length in blocks
  };
  const Case cases[] = {
      {"one", 32, {84}},
      {"two equal", 32, {84, 84}},
      {"unequal, empty among them", 16, {3, 0, 84, 1, 84, 0, 40}},
      {"a run of equal with a short last", 32, {84, 84, 84, 84, 84, 84, 84, 84, 84, 84, 84, 12}},
      {"more than a group", 32, std::vector<size_t>(37, 84)},
      {"all empty", 16, {0, 0}},
      {"one of 24-byte key", 24, {5, 9}},
  };
  for (const Case& c : cases) {
    const std::string key = randomBytes(c.keyLength, unsigned(c.keyLength));
    const CbcIv iv = kiv::cbcIvFromText("7531864209753186");
    // Two ciphers under one key: the expected results come from an object that never does a
    // side-by-side run, so such a run cannot affect them.
    AesCbcCipher alone(key), sideBySide(key);
    for (int round = 0; round < 2; ++round) {
      std::vector<std::string> expect, messages;
      std::vector<kiv::CbcMessage> spans;
      for (size_t i = 0; i < c.blocks.size(); ++i) {
        std::string data = randomBytes(16 * c.blocks[i], unsigned(1000 * round + i));
        std::string sealed = data;
        if (!sealed.empty()) {
          auto* p = reinterpret_cast<uint8_t*>(&sealed[0]);
          alone.encrypt(p, p, sealed.size(), iv);
        }
        expect.push_back(sealed);
        messages.push_back(data);
      }
      // The pointers are taken only once messages is complete, since a growing vector may move its
      // strings and leave earlier pointers dangling.
      for (std::string& m : messages) spans.push_back({reinterpret_cast<uint8_t*>(&m[0]), m.size()});
      sideBySide.encryptEach(spans.data(), spans.size(), iv);
      for (size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(messages[i], expect[i]) << c.name << " message " << i;
      // The kept chain of encrypt() is not disturbed by a run.
      std::string between = randomBytes(48, 77);
      std::string fresh = kiv::aesCbcEncrypt(key, between, "7531864209753186");
      auto* p = reinterpret_cast<uint8_t*>(&between[0]);
      // In the second round encryptEach follows this call on the same object, so the switch is
      // tried in both directions.
      sideBySide.encrypt(p, p, between.size(), iv);
      EXPECT_EQ(between, fresh) << c.name;
    }
  }
}

TEST(AesCbcCipher, MessagesSideBySideRefuseMisuseBeforeTouchingAny) {
  uint8_t a[32] = {}, b[20] = {};
  // The first span is valid and the second, 20 bytes, is not a whole number of blocks. That a
  // keeps its zeros shows that the lengths are checked before the first message is enciphered.
  kiv::CbcMessage spans[] = {{a, 32}, {b, 20}};
  CbcIv iv{};
  AesCbcCipher none;
  EXPECT_THROW(none.encryptEach(spans, 1, iv), std::logic_error);
  AesCbcCipher good(std::string(32, 'k'));
  EXPECT_THROW(good.encryptEach(spans, 2, iv), std::logic_error);
  for (uint8_t byte : a) EXPECT_EQ(byte, 0);
  // After reset() the cipher refuses work just like one that never had a key.
  good.reset();
  EXPECT_THROW(good.encryptEach(spans, 1, iv), std::logic_error);
}

TEST(AesCbcCipher, RefusesMisuse) {
  AesCbcCipher none;
  uint8_t block[32] = {};
  CbcIv iv{};
  EXPECT_FALSE(none.valid());
  // The length is valid here, so the missing key alone causes the exception; below, the key is
  // good and the lengths 17 and 8 are at fault.
  EXPECT_THROW(none.encrypt(block, block, 16, iv), std::logic_error);
  AesCbcCipher bad(std::string(20, 'k'));
  EXPECT_FALSE(bad.valid());
  AesCbcCipher good(std::string(16, 'k'));
  EXPECT_THROW(good.encrypt(block, block, 17, iv), std::logic_error);
  EXPECT_THROW(good.decrypt(block, block, 8, iv), std::logic_error);
}

TEST(AesCbcCipher, RekeyingChangesTheCipher) {
  std::string a = randomBytes(16, 3), b = randomBytes(32, 4);
  std::string data = randomBytes(32, 5);
  AesCbcCipher cipher(a);
  CbcIv iv = kiv::cbcIvFromText("");
  std::string out = data;
  auto* p = reinterpret_cast<uint8_t*>(&out[0]);
  cipher.encrypt(p, p, 32, iv);
  EXPECT_EQ(out, kiv::aesCbcEncrypt(a, data, ""));
  cipher.setKey(b.data(), b.size());
  EXPECT_TRUE(cipher.hasKey(b.data(), b.size()));
  // The buffer holds ciphertext from the first key, so the plain text is put back before the
  // second pass.
  out = data;
  cipher.encrypt(p, p, 32, iv);
  EXPECT_EQ(out, kiv::aesCbcEncrypt(b, data, ""));
  // Moving hands the key over and leaves the source without a usable one.
  AesCbcCipher moved(std::move(cipher));
  EXPECT_TRUE(moved.hasKey(b.data(), b.size()));
  EXPECT_FALSE(cipher.valid());
}

TEST(AesCbc, ManyKeysOnOneThreadStayApart) {
  // More keys than the per-thread cache holds, used in turn: every result
  // must be the one a fresh cipher gives.
  std::string data = randomBytes(48, 6);
  CbcIv iv = kiv::cbcIvFromText("");
  for (int round = 0; round < 3; ++round) {
    for (unsigned k = 0; k < 9; ++k) {
      // Odd k take 32-byte keys and even k 16-byte ones, so neighbours differ in length too. The
      // later rounds return to each key after eight others were used.
      std::string key = randomBytes(k % 2 ? 32 : 16, 100 + k);
      AesCbcCipher fresh(key);
      std::string expect = data;
      auto* p = reinterpret_cast<uint8_t*>(&expect[0]);
      fresh.encrypt(p, p, 48, iv);
      EXPECT_EQ(kiv::aesCbcEncrypt(key, data, ""), expect) << k;
      EXPECT_EQ(kiv::aesCbcDecrypt(key, expect, ""), data) << k;
    }
  }
}
