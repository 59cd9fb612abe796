/*
 * Checks the byte layouts of control packet bodies by writing a body, reading it back and
 * comparing the fields, then cutting the bytes short to see the reader refuse them. The init block
 * passes through one more layer: it is sealed under a secret and a number before it becomes a
 * field of the init packet. Other cases pin exact bytes, the limit on acknowledgement ranges and
 * the wiping of payload memory.
 */
#include "kivnet/control_bodies.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "allocation_probe.h"
#include "kivnet/compression.h"

using namespace kiv::udpcomm;
using kiv::PackReader;

namespace {

// Every strict prefix of a body must throw PACK_LENGTH_ERROR from its reader.
void expectPrefixesThrow(const std::string& body, const std::function<void(PackReader&)>& read, const char* name) {
  // The loop stops one short of the whole body, so 12 bytes are tried at lengths 0 to 11. An empty
  // body would check nothing.
  for (size_t n = 0; n < body.size(); ++n) {
    PackReader r(body.data(), n);
    try {
      read(r);
      // Reached only when the reader was content with too few bytes. The failure is recorded
      // without leaving the loop, so longer prefixes are still tried.
      ADD_FAILURE() << name << ": prefix of " << n << " bytes read";
    } catch (kiv::PACKRETCODE code) {
      EXPECT_EQ(code, kiv::PACK_LENGTH_ERROR) << name;
    }
  }
}

// One repeated character per key makes two swapped key fields show up in a comparison.
std::string key32(char c) { return std::string(32, c); }

}  // namespace

TEST(ControlBodies, InitPacketAndBlockRoundTrip) {
  InitBlock block{key32('s'), "0123456789ABCDEF0123456789abcdef", "device-1", "app"};
  std::string plain = writeInitBlock(block);
  EXPECT_EQ(plain.substr(0, 8), std::string(8, '\0'));
  // Two empty strings close the block.
  EXPECT_EQ(plain.substr(plain.size() - 8), std::string(8, '\0'));
  PackReader r(plain);
  InitBlock back = readInitBlock(r);
  EXPECT_EQ(back.serverKey, block.serverKey);
  EXPECT_EQ(back.sessionKey, block.sessionKey);
  EXPECT_EQ(back.deviceKey, block.deviceKey);
  EXPECT_EQ(back.appName, block.appName);
  expectPrefixesThrow(plain, [](PackReader& r) { readInitBlock(r); }, "init block");

  std::string secret = key32('x');
  std::string sealed = sealInitBlock(secret, 42, plain);
  EXPECT_EQ(sealed.size() % 16, 0u);
  // Opening takes the same secret and number as sealing and gives back the exact plain text, with
  // no padding left on it.
  EXPECT_EQ(openInitBlock(secret, 42, sealed), plain);
  // A 31-byte secret is refused with an empty string instead of an exception, so a caller has to
  // test the result.
  EXPECT_EQ(sealInitBlock(std::string(31, 'x'), 42, plain), "");

  // The packet reader treats the sealed block as an opaque string. Opening it is a separate step
  // with openInitBlock.
  InitPacketBody body{key32('s'), key32('c'), sealed};
  std::string bytes = writeInitPacketBody(body);
  PackReader br(bytes);
  InitPacketBody parsed = readInitPacketBody(br);
  EXPECT_EQ(parsed.serverKey, body.serverKey);
  EXPECT_EQ(parsed.clientPublicKey, body.clientPublicKey);
  EXPECT_EQ(parsed.sealedInitBlock, sealed);
  expectPrefixesThrow(bytes, [](PackReader& r) { readInitPacketBody(r); }, "init packet");
}

TEST(ControlBodies, InitAnswerRoundTrip) {
  InitAnswerFields f{key32('c'), 0x0102030405060708ULL, "opaque", 77, 99};
  std::string bytes = writeInitAnswerFields(f);
  PackReader r(bytes);
  InitAnswerFields back = readInitAnswerFields(r);
  EXPECT_EQ(back.clientKeyEcho, f.clientKeyEcho);
  EXPECT_EQ(back.sessionId, f.sessionId);
  EXPECT_EQ(back.opaque, f.opaque);
  EXPECT_EQ(back.initSeqId, 77u);
  EXPECT_EQ(back.serverValue, 99u);
  expectPrefixesThrow(bytes, [](PackReader& r) { readInitAnswerFields(r); }, "init answer");
}

TEST(ControlBodies, UnsealedNoticesRoundTrip) {
  std::string failed = writeSessionFailedBody(key32('s'));
  PackReader fr(failed);
  EXPECT_EQ(readSessionFailedBody(fr), key32('s'));
  expectPrefixesThrow(failed, [](PackReader& r) { readSessionFailedBody(r); }, "session failed");

  std::string changed = writeKeyChangedBody(KeyChangedBody{key32('n'), std::string(32, 'p')});
  PackReader cr(changed);
  KeyChangedBody back = readKeyChangedBody(cr);
  EXPECT_EQ(back.newServerKey, key32('n'));
  EXPECT_EQ(back.sealedProof, std::string(32, 'p'));
  expectPrefixesThrow(changed, [](PackReader& r) { readKeyChangedBody(r); }, "key changed");
}

TEST(ControlBodies, KeyChangeProofIsThePublicKeyWithoutPadding) {
  kiv::AesCbcCipher cipher(key32('k'));
  std::string pub = key32('c');
  std::string proof = sealKeyChangeProof(cipher, 1234, pub);
  EXPECT_EQ(proof.size(), 32u);
  // A 32-byte key fills two AES blocks exactly, so nothing is added to it. The IV is the decimal
  // text of the seqId repeated to 16 characters.
  EXPECT_EQ(proof, kiv::aesCbcEncrypt(key32('k'), pub, "1234123412341234"));
  EXPECT_EQ(openKeyChangeProof(cipher, 1234, proof), pub);
  // Another seqId means another IV, which in CBC changes the first 16 bytes of the result. No
  // error is raised, so the caller must compare the result with the key it expects.
  EXPECT_NE(openKeyChangeProof(cipher, 1235, proof), pub);
  EXPECT_EQ(openKeyChangeProof(cipher, 1234, "short"), "");
}

TEST(ControlBodies, PayloadFieldsWithAndWithoutFirstSeqId) {
  PayloadFields f{0x0A0B0C0D, 0x01020304, "slice"};
  std::string last = writePayloadFields(f, true);
  // Numbers are big-endian: reqId, firstSeqId, the payload length 5, then the payload, which makes
  // 4 + 4 + 4 + 5 = 17 bytes. The size is passed because the literal contains zero bytes.
  EXPECT_EQ(last, std::string("\x0a\x0b\x0c\x0d\x01\x02\x03\x04\x00\x00\x00\x05slice", 17));
  std::string plain = writePayloadFields(f, false);
  // Without the flag firstSeqId is left out, although f has one. The reader needs the same flag,
  // since no byte tells the two layouts apart.
  EXPECT_EQ(plain, std::string("\x0a\x0b\x0c\x0d\x00\x00\x00\x05slice", 13));

  // The reader takes 17 of these 24 bytes, guided by the length field, and leaves the seven zeros
  // unread without complaint.
  std::string padded = last + std::string(7, '\0');
  PackReader r(padded);
  PayloadFields back = readPayloadFields(r, true);
  EXPECT_EQ(back.reqId, f.reqId);
  EXPECT_EQ(back.firstSeqId, f.firstSeqId);
  EXPECT_EQ(back.payload, "slice");
  PackReader r2(plain);
  EXPECT_EQ(readPayloadFields(r2, false).firstSeqId, 0u);
  expectPrefixesThrow(last, [](PackReader& r) { readPayloadFields(r, true); }, "last fragment");
  expectPrefixesThrow(plain, [](PackReader& r) { readPayloadFields(r, false); }, "payload");
}

TEST(ControlBodies, FailureReasonPastTheEndIsIgnoredNotThrown) {
  PayloadFields f;
  std::string whole = writePayloadFields(PayloadFields{9, 0, "reason"}, false);
  PackReader ok(whole);
  ASSERT_TRUE(readFailureFields(ok, f));
  EXPECT_EQ(f.reqId, 9u);
  EXPECT_EQ(f.payload, "reason");

  std::string cut = whole.substr(0, whole.size() - 1);
  // The length field still says 6, but only 5 bytes follow it.
  PackReader shortReason(cut);
  EXPECT_FALSE(readFailureFields(shortReason, f));

  // In 32-bit arithmetic 8 + 0xFFFFFFFF wraps to 7, which would look like a position inside the
  // body.
  std::string huge = std::string("\x00\x00\x00\x09\xff\xff\xff\xff", 8);
  PackReader hugeReason(huge);
  EXPECT_FALSE(readFailureFields(hugeReason, f));

  // The reqId and the length are still mandatory: 0 to 7 bytes throw, and from 8 bytes on a short
  // reason gives false.
  expectPrefixesThrow(whole.substr(0, 8), [&](PackReader& r) { readFailureFields(r, f); }, "failure");
}

TEST(ControlBodies, CallBodyCarriesTheCompressedParameter) {
  std::string param(1000, 'p');
  std::string body = buildCallBody("proxy", param);
  PackReader r(body);
  MethodBody back = readMethodBody(r);
  EXPECT_EQ(back.method, "proxy");
  EXPECT_EQ(back.bytes, compressPayload(param));
  EXPECT_EQ(decompressPayload(back.bytes), param);
  expectPrefixesThrow(body, [](PackReader& r) { readMethodBody(r); }, "call body");

  // Raw and incompressible parameters too, up to a large one.
  std::string noise(300000, '\0');
  uint32_t x = 7;
  // The byte comes from bits 16 to 23, because the low bits of such a generator repeat after short
  // periods and would compress well.
  for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 16);
  for (const std::string& p : {std::string(), std::string("ping"), noise.substr(0, 255), noise})
    EXPECT_EQ(buildCallBody(".ping", p), writeMethodBody(MethodBody{".ping", compressPayload(p)})) << p.size();
}

TEST(ControlBodies, AckRanges) {
  std::string none = writeAckFields({});
  EXPECT_EQ(none, std::string(1, '\0'));
  PackReader nr(none);
  EXPECT_TRUE(readAckFields(nr).empty());

  std::string two = writeAckFields({{1, 3}, {0xFFFFFFFE, 0xFFFFFFFE}});
  // One count byte comes first, then 8 bytes for each range with both ends included. A range of a
  // single number repeats it.
  EXPECT_EQ(two, std::string("\x02\x00\x00\x00\x01\x00\x00\x00\x03\xff\xff\xff\xfe\xff\xff\xff\xfe", 17));
  PackReader tr(two);
  std::vector<AckRange> back = readAckFields(tr);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].begin, 0xFFFFFFFEu);
  expectPrefixesThrow(two, [](PackReader& r) { readAckFields(r); }, "ack");

  std::vector<AckRange> many(255, AckRange{5, 6});
  // 255 is the largest count that fits the first byte. One more range must throw, since a wrapped
  // count would announce 0 ranges.
  EXPECT_EQ(writeAckFields(many).size(), 1u + 255 * 8);
  many.push_back({7, 8});
  EXPECT_THROW(writeAckFields(many), std::length_error);
}

TEST(ControlBodies, SessionReferenceRoundTrip) {
  std::string bytes = writeSessionRefFields(SessionRefFields{0xDEADBEEFCAFEULL, key32('s')});
  PackReader r(bytes);
  SessionRefFields back = readSessionRefFields(r);
  EXPECT_EQ(back.sessionId, 0xDEADBEEFCAFEULL);
  EXPECT_EQ(back.serverKey, key32('s'));
  expectPrefixesThrow(bytes, [](PackReader& r) { readSessionRefFields(r); }, "session reference");
}

TEST(ControlBodies, PayloadFieldsWipeTheirPayloadWhenLetGo) {
  const std::string secret = "reply-token-5f0e9b8c2d71";
  const std::string body = writePayloadFields(PayloadFields{7, 0, "reply: " + secret}, false);
  // The reader and the fields die inside the lambda, so their release is part of what is measured.
  // The outer copies of the secret outlive it and do not count.
  EXPECT_EQ(kivtest::freedBlocksHolding(secret, [&] {
              PackReader reader(body);
              PayloadFields fields = readPayloadFields(reader, false);
              EXPECT_EQ(fields.payload.find(secret), 7u);
            }),
            0u);
}
