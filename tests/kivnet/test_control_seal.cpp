/*
 * Checks how a control body is sealed: the seqId goes before the fields in four big-endian bytes,
 * zeros fill the last block, and AES-CBC runs under an IV derived from the same seqId. Unsealing
 * reverses this and compares the deciphered seqId with the one passed in, so a body moved to
 * another number is refused. The fields come back with their padding, because the seal does not
 * record their length.
 */
#include "kivnet/control_seal.h"

#include <gtest/gtest.h>

#include "kivnet/channel_iv.h"
#include "kivnet/pack.h"
#include "allocation_probe.h"
#include "tool_runner.h"

using namespace kiv::udpcomm;

namespace {
const std::string kSessionKey = "0123456789ABCDEF0123456789abcdef";
}

TEST(ControlSeal, SealsSeqIdAndFieldsUnderTheSeqIdsIv) {
  std::string fields = "fields!";
  std::string sealed = sealBody(kSessionKey, 1234, fields);
  ASSERT_EQ(sealed.size(), 16u);
  std::string plain = kiv::aesCbcDecrypt(kSessionKey, sealed, channelIv(1234));
  // 1234 is 0x04D2. The 4 + 7 = 11 bytes need five zeros to reach 16.
  EXPECT_EQ(plain, std::string("\x00\x00\x04\xd2", 4) + fields + std::string(5, '\0'));

  if (!kivtest::toolAvailable("/usr/bin/openssl")) GTEST_SKIP() << "openssl is not installed";
  std::string out;
  // With -nopad openssl leaves the last block as it is. Otherwise it would look for its own
  // padding scheme there and reject the zeros.
  kivtest::runTool("/usr/bin/openssl enc -d -aes-256-cbc -nopad -K " + kivtest::toHex(kSessionKey) + " -iv " +
                       kivtest::toHex(channelIv(1234)),
                   sealed, out);
  EXPECT_EQ(out, plain);
}

TEST(ControlSeal, UnsealGivesTheFieldsWithTheirPadding) {
  kiv::AesCbcCipher cipher(kSessionKey);
  // 4 + 11 bytes need one zero, 4 + 12 fill a block with no padding, and 4 + 13 spill into a
  // second block.
  for (size_t n : {0, 11, 12, 13, 100}) {
    std::string fields(n, 'f');
    std::string sealed = sealBody(cipher, 0x80000001u, fields);
    EXPECT_EQ(sealed.size(), kiv::paddedToBlock(4 + n));
    std::string back;
    uint32_t decoded = 0;
    ASSERT_TRUE(unsealBody(cipher, 0x80000001u, sealed.data(), sealed.size(), back, decoded));
    EXPECT_EQ(decoded, 0x80000001u);
    EXPECT_EQ(back, fields + std::string(sealed.size() - 4 - n, '\0'));
  }
}

TEST(ControlSeal, SeqIdMismatchIsReported) {
  // The body is sealed for seqId 7 but the header claims 8: the IV differs,
  // so the first block deciphers to noise.
  std::string sealed = sealBody(kSessionKey, 7, "x");
  std::string fields = "untouched";
  uint32_t decoded = 0;
  // A refusal still sets decoded, so the caller can tell which number came out, but it leaves
  // fields alone.
  EXPECT_FALSE(unsealBody(kSessionKey, 8, sealed.data(), sealed.size(), fields, decoded));
  EXPECT_NE(decoded, 8u);
  EXPECT_EQ(fields, "untouched");

  // A body sealed with the right IV but carrying another seqId.
  std::string plain = std::string("\x00\x00\x00\x09", 4) + std::string(12, '\0');
  // The IV is right here, so the number deciphers to 9 and only the comparison with 8 can refuse
  // the body.
  std::string other = kiv::aesCbcEncrypt(kSessionKey, plain, channelIv(8));
  EXPECT_FALSE(unsealBody(kSessionKey, 8, other.data(), other.size(), fields, decoded));
  EXPECT_EQ(decoded, 9u);
}

TEST(ControlSeal, BodiesShorterThanOneBlockThrowLengthError) {
  std::string fields;
  uint32_t decoded = 0;
  // A body under 16 bytes throws, unlike a mismatch, which returns false, so callers have two
  // outcomes to handle.
  for (size_t n : {0, 4, 15}) {
    std::string body(n, 'b');
    try {
      unsealBody(kSessionKey, 1, body.data(), body.size(), fields, decoded);
      ADD_FAILURE() << n;
    } catch (kiv::PACKRETCODE code) {
      EXPECT_EQ(code, kiv::PACK_LENGTH_ERROR);
    }
  }
}

TEST(ControlSeal, PacketsAreHeaderThenBody) {
  kiv::AesCbcCipher cipher(kSessionKey);
  UdpPacketHeader h;
  h.seqId = 99;
  h.netType = 6;
  h.cmdType = 13;
  h.sessionId = 5;
  std::string packet = sealedControlPacket(cipher, h, "ack");
  kiv::PackReader r(packet);
  UdpPacketHeader back = UdpPacketHeader::read(r);
  EXPECT_EQ(back.seqId, 99u);
  EXPECT_EQ(back.cmdType, 13);
  // The header takes 16 bytes in the clear, and its seqId is the one the body is sealed under.
  EXPECT_EQ(packet.substr(16), sealBody(cipher, 99, "ack"));

  std::string plain = plainControlPacket(h, "key");
  EXPECT_EQ(plain.size(), 19u);
  EXPECT_EQ(plain.substr(16), "key");
}

TEST(ControlSeal, UnsealLeavesNoDecipheredByteInMemoryItLetsGo) {
  kiv::AesCbcCipher cipher(kSessionKey);
  const std::string secret = "token-6d0c2a91f7e348b5";
  // Past the first block, so that a wrong IV does not garble it.
  const std::string sealed = sealBody(cipher, 77, "fields of the packet: " + secret);
  // The string opened into held the previous packet's fields.
  std::string fields = "previous packet: " + secret;
  uint32_t decoded = 0;
  EXPECT_EQ(kivtest::freedBlocksHolding(secret, [&] {
              ASSERT_TRUE(unsealBody(cipher, 77, sealed.data(), sealed.size(), fields, decoded));
            }),
            0u);
  EXPECT_EQ(fields.find("fields of the packet: " + secret), 0u);

  std::string refused;
  EXPECT_EQ(kivtest::freedBlocksHolding(secret, [&] {
              // IV 78 garbles only the first block. The secret starts at byte 4 + 22 = 26 and
              // deciphers intact, so the refusing path has to wipe its buffer too.
              EXPECT_FALSE(unsealBody(cipher, 78, sealed.data(), sealed.size(), refused, decoded));
            }),
            0u);
  EXPECT_TRUE(refused.empty());
}
