/*
 * Checks the outer layer that wraps each datagram, from both the writing and the reading side. The
 * writer builds a record of random word, magic, length, data, CRC and padding, enciphers it with
 * AES-128-CBC and appends a short tail in clear. The tests read its output back, look at it
 * through openssl, and feed the reader records made by hand. The reader has two ways to refuse: an
 * empty result for a record it does not recognise, and a thrown code for a length that runs past
 * the record.
 */
#include "kivnet/outer_layer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kivnet/aes_cbc.h"
#include "kivnet/crc32.h"
#include "kivnet/pack.h"
#include "tool_runner.h"
#include "random_bytes.h"

using namespace kiv::udpcomm;

namespace {

using kivtest::randomBytes;

std::string be32(uint32_t v) {
  std::string s(4, '\0');
  kiv::storeBe32(reinterpret_cast<uint8_t*>(&s[0]), v);
  return s;
}

// A datagram made by hand: `record` enciphered under the outer key and IV,
// then `tail`.
std::string handMade(const std::string& record, const std::string& tail = "") {
  return kiv::aesCbcEncrypt(kOuterLayerKey, record, kOuterLayerIv) + tail;
}

std::string recordOf(uint32_t magic, const std::string& data, bool withCrc) {
  // The header is 12 bytes: a first word the reader does not check, the magic at offset 4 and the
  // data length at offset 8. The data starts at 12 and the CRC, which covers the data alone,
  // follows it directly. The callers pad the result to whole cipher blocks.
  std::string r = be32(12345) + be32(magic) + be32(uint32_t(data.size())) + data;
  if (withCrc) r += be32(kiv::crc32Of(data.data(), data.size()));
  return r;
}

int packErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (kiv::PACKRETCODE code) {
    return code;
  }
  return 0;
}

}  // namespace

TEST(OuterLayer, RoundTripsAndPadsToWholeBlocks) {
  for (size_t n : {0, 1, 15, 16, 17, 32, 1300, 1385}) {
    std::string data = randomBytes(n, unsigned(n));
    std::string datagram = ShufPacket(data);
    // The 16 is the 12-byte header plus the 4-byte CRC. Padding is 1 to 16 bytes, so data that
    // already fills blocks gains a whole one: n = 15 gives 32 bytes, n = 16 gives 48.
    size_t record = 16 + n + (16 - n % 16);
    ASSERT_GE(datagram.size(), record) << n;
    // The tail adds 0 to 15 bytes, less than one block, so the reader can find the record's end by
    // rounding the size down to a multiple of 16.
    EXPECT_LT(datagram.size(), record + 16) << n;
    EXPECT_EQ(DeShufPacket(datagram), data) << n;
  }
}

TEST(OuterLayer, RecordLayoutSeenThroughOpenssl) {
  if (!kivtest::toolAvailable("/usr/bin/openssl")) GTEST_SKIP() << "openssl is not installed";
  for (size_t n : {0, 5, 16, 100}) {
    std::string data = randomBytes(n, unsigned(n) + 50);
    std::string datagram = ShufPacket(data);
    size_t padding = 16 - n % 16;
    size_t record = 16 + n + padding;
    std::string plain;
    // The padding bytes are random and not in the form openssl expects, so -nopad is needed to get
    // the record back whole. The tail is cut off first because it is not enciphered.
    ASSERT_TRUE(kivtest::runTool("/usr/bin/openssl enc -d -aes-128-cbc -nopad -K " + kivtest::toHex(kOuterLayerKey) +
                                     " -iv " + kivtest::toHex(kOuterLayerIv),
                                 datagram.substr(0, record), plain));
    ASSERT_EQ(plain.size(), record);
    auto* p = reinterpret_cast<const uint8_t*>(plain.data());
    EXPECT_LE(kiv::loadBe32(p), 32767u) << "random word";
    EXPECT_EQ(kiv::loadBe32(p + 4), kOuterMagicCrc);
    EXPECT_EQ(kiv::loadBe32(p + 8), n);
    EXPECT_EQ(plain.substr(12, n), data);
    EXPECT_EQ(kiv::loadBe32(p + 12 + n), kiv::crc32Of(data.data(), n));
    for (size_t i = 16 + n; i < record; ++i) EXPECT_LT(p[i], 200) << "padding byte " << i;
    for (size_t i = record; i < datagram.size(); ++i) EXPECT_LT(uint8_t(datagram[i]), 200) << "tail byte " << i;
  }
}

TEST(OuterLayer, ReaderAcceptsTheNoCrcMagicAndIgnoresTheTail) {
  std::string data = "channel bytes";
  std::string record = recordOf(kOuterMagicNoCrc, data, false);
  // 12 + 13 bytes make 25, filled up to two blocks.
  record.resize(32, 'p');
  EXPECT_EQ(DeShufPacket(handMade(record, "1234567")), data);
}

TEST(OuterLayer, InvalidRecordsGiveAnEmptyResult) {
  std::string data = "some data";
  std::string crcRecord = recordOf(kOuterMagicCrc, data, true);
  crcRecord.resize(32, 'p');
  std::string badCrc = crcRecord;
  // Flips one bit in the first CRC byte, at offset 12 + 9 = 21, leaving the data intact.
  badCrc[12 + data.size()] ^= 1;
  // The CRC is correct here, so the magic alone must cause the refusal.
  std::string badMagic = recordOf(0x31C7F07C, data, true);
  badMagic.resize(32, 'p');
  struct Case {
    const char* name;
    std::string datagram;
  };
  const Case cases[] = {
      {"empty", ""},
      {"fifteen bytes", std::string(15, 'x')},
      {"CRC mismatch", handMade(badCrc)},
      {"unknown magic", handMade(badMagic)},
      {"garbage block", std::string(16, 'g')},
  };
  for (const Case& c : cases) {
    // The inner check wants an empty result and the outer one wants no throw, since an empty
    // string alone would not show which way the reader refused.
    EXPECT_EQ(packErrorOf([&] { EXPECT_EQ(DeShufPacket(c.datagram), "") << c.name; }), 0) << c.name;
  }
  // The undamaged record opens, which shows that the cases above fail through their changes and
  // not through the way they are built.
  EXPECT_EQ(DeShufPacket(handMade(crcRecord)), data);
}

TEST(OuterLayer, LengthsPastTheRecordThrowLengthError) {
  // A 32-byte record has 20 bytes after the header, but 17 of data and 4 of CRC need 21.
  std::string longLength = be32(1) + be32(kOuterMagicCrc) + be32(17);
  longLength.resize(32, 'x');
  // Adding the 16 bytes of header and CRC to this length wraps to 0 in 32 bits, so a bounds check
  // must not rest on such a sum.
  std::string hugeLength = be32(1) + be32(kOuterMagicNoCrc) + be32(0xFFFFFFF0u);
  hugeLength.resize(16, 'x');
  // The data fits but the CRC after it does not.
  std::string noRoomForCrc = be32(1) + be32(kOuterMagicCrc) + be32(4) + "data";
  for (const std::string& record : {longLength, hugeLength, noRoomForCrc})
    EXPECT_EQ(packErrorOf([&] { DeShufPacket(handMade(record)); }), kiv::PACK_LENGTH_ERROR);
}

TEST(OuterLayer, RandomDatagramsNeverCrash) {
  std::mt19937 rng(99);
  for (int i = 0; i < 2000; ++i) {
    std::string datagram = randomBytes(rng() % 200, unsigned(i));
    // Random bytes may be refused either way, but must not yield data or another error code.
    int code = packErrorOf([&] { EXPECT_EQ(DeShufPacket(datagram), ""); });
    EXPECT_TRUE(code == 0 || code == kiv::PACK_LENGTH_ERROR);
  }
}

TEST(OuterLayer, InPlaceWriterNeedsItsHeadroom) {
  std::string tooShort(kOuterHeadroom - 1, '\0');
  EXPECT_THROW(shufPacketInPlace(tooShort), std::invalid_argument);
}

TEST(OuterLayer, InPlaceFormsPointIntoTheBuffer) {
  // The caller leaves kOuterHeadroom bytes free before the payload. The writer fills them with the
  // header and grows the buffer at the end, so the payload keeps its offset, and the reader
  // reports that offset without copying.
  std::string buffer(kOuterHeadroom, '\0');
  buffer += "payload";
  shufPacketInPlace(buffer);
  size_t offset = 0, length = 0;
  ASSERT_TRUE(deShufPacketInPlace(reinterpret_cast<uint8_t*>(&buffer[0]), buffer.size(), offset, length));
  EXPECT_EQ(offset, kOuterHeadroom);
  EXPECT_EQ(buffer.substr(offset, length), "payload");
}

TEST(OuterLayer, AChosenTailMakesEqualDataEqualDatagramsThatStillOpen) {
  // The record of 100 bytes of data is 16 + 100 + 4 padded to 128 bytes; the tail follows it.
  for (int tail : {0, 1, 7, 15}) {
    SCOPED_TRACE(tail);
    std::vector<std::string> datagrams;
    for (char fill : {'a', 'b', 'c'}) {
      std::string buffer(kOuterHeadroom, '\0');
      buffer += std::string(100, fill);
      shufPacketInPlace(buffer, tail);
      datagrams.push_back(buffer);
    }
    for (std::string& d : datagrams) {
      EXPECT_EQ(d.size(), 128u + size_t(tail));
      EXPECT_EQ(DeShufPacket(d).size(), 100u);
    }
    // The sizes match, but the contents must still differ.
    EXPECT_NE(datagrams[0], datagrams[1]);
  }
  // Drawn per datagram, the tails differ: 40 draws of one length would be a broken draw.
  std::set<size_t> sizes;
  for (int i = 0; i < 40; ++i) sizes.insert(ShufPacket(std::string(100, 'x')).size());
  EXPECT_GT(sizes.size(), 1u);
}
