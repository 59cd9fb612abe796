/*
 * Checks the sealed record format: a four-byte big-endian length and the plain text, zero-filled
 * to whole 16-byte blocks and encrypted with AES-CBC. Records are sealed and opened again,
 * compared with the raw cipher and, where it is installed, the openssl tool, and damaged in ways
 * the length check must catch.
 */
#include "kivnet/pack_cipher.h"

#include <gtest/gtest.h>

#include <exception>

#include "kivnet/pack.h"
#include "tool_runner.h"

namespace {

const std::string kKey(32, 'K');
const std::string kIvText = "2468135702468135";

int packErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (kiv::PACKRETCODE code) {
    return code;
  }
  return 0;
}

std::string be32(uint32_t v) {
  std::string s(4, '\0');
  kiv::storeBe32(reinterpret_cast<uint8_t*>(&s[0]), v);
  return s;
}

}  // namespace

TEST(PackCipher, FramesToWholeBlocks) {
  struct Case {
    size_t plain;
    size_t cipher;
  };
  // The cipher size is the plain size plus 4, rounded up to 16: 12 gives 16 exactly and 13 gives
  // 17, hence 32. A plain text that fits exactly gets no extra block.
  for (Case c : {Case{0, 16}, Case{12, 16}, Case{13, 32}, Case{28, 32}, Case{29, 48}}) {
    std::string plain(c.plain, 'p');
    std::string sealed = kiv::packEncrypt(kKey, plain, kIvText);
    EXPECT_EQ(sealed.size(), c.cipher) << c.plain;
    EXPECT_EQ(kiv::decryptUnpack(kKey, sealed, kIvText), plain) << c.plain;
  }
}

TEST(PackCipher, IsTheLengthPrefixedPlainUnderCbc) {
  std::string plain = "hello, cache";
  std::string sealed = kiv::packEncrypt(kKey, plain, "");
  std::string expect = be32(uint32_t(plain.size())) + plain;
  expect.resize(16, '\0');
  EXPECT_EQ(kiv::aesCbcDecrypt(kKey, sealed, kIvText), expect);

  // The skip ends the test here, after the comparison with `aesCbcDecrypt` has run. Below, -nopad
  // makes openssl return the blocks whole instead of looking for padding of its own.
  if (!kivtest::toolAvailable("/usr/bin/openssl")) GTEST_SKIP() << "openssl is not installed";
  std::string out;
  kivtest::runTool("/usr/bin/openssl enc -d -aes-256-cbc -nopad -K " + kivtest::toHex(kKey) + " -iv " +
                       kivtest::toHex(kIvText),
                   sealed, out);
  EXPECT_EQ(out, expect);
}

TEST(PackCipher, DamagedRecordsThrowLengthError) {
  struct Case {
    const char* name;
    std::string cipher;
  };
  std::string good = kiv::packEncrypt(kKey, std::string(40, 'x'), kIvText);
  // A single block leaves 12 bytes after the length, so 13 is the first length too many. The cut
  // record claims 40 bytes in the same space.
  const Case cases[] = {
      {"empty", ""},
      {"less than a block", std::string(15, 'c')},
      {"length beyond the data", kiv::aesCbcEncrypt(kKey, be32(13) + std::string(8, 'x'), kIvText)},
      {"huge length", kiv::aesCbcEncrypt(kKey, be32(0xFFFFFFF0u), kIvText)},
      {"cut to its first block", good.substr(0, 16)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(packErrorOf([&] { kiv::decryptUnpack(kKey, c.cipher, kIvText); }), kiv::PACK_LENGTH_ERROR) << c.name;
}

TEST(PackCipher, WrongKeyLengthGivesEmptyOrAPlainException) {
  // AES keys are 16, 24 or 32 bytes, so 20 is refused. Sealing reports that by an empty result,
  // opening by a standard exception; a `PACKRETCODE` would leave the flag false and fail the test.
  std::string key(20, 'k');
  EXPECT_EQ(kiv::packEncrypt(key, "x", ""), "");
  bool plainException = false;
  try {
    kiv::decryptUnpack(key, std::string(16, 'c'), "");
  } catch (kiv::PACKRETCODE) {
  } catch (const std::exception&) {
    plainException = true;
  }
  EXPECT_TRUE(plainException);
}

TEST(PackCipher, PreparedFormsMatchTheFreeFunctions) {
  kiv::AesCbcCipher cipher(kKey);
  kiv::CbcIv iv = kiv::cbcIvFromText(kIvText);
  std::string plain(300, 'q');
  // The same `iv` object is used for opening below, so sealing must not advance it.
  std::string sealed = kiv::packEncrypt(cipher, plain.data(), plain.size(), iv);
  EXPECT_EQ(sealed, kiv::packEncrypt(kKey, plain, kIvText));
  EXPECT_EQ(kiv::decryptUnpack(cipher, sealed.data(), sealed.size(), iv), plain);
}
