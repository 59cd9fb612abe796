#include "kivnet/compression_gate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kivnet/aes_cbc.h"
#include "kivnet/channel_frame.h"
#include "kivnet/compression.h"
#include "kivnet/outer_layer.h"
#include "random_bytes.h"

using namespace kiv::udpcomm;

namespace {

using kivtest::randomBytes;

std::string textBytes(size_t n) {
  std::string s;
  while (s.size() < n) s += "GET /index.html HTTP/1.1\r\nHost: example\r\n";
  s.resize(n);
  return s;
}

// How many of the next `n` payloads the gate lets through to an attempt.
int attemptsOf(CompressionGate& gate, int n) {
  int tried = 0;
  for (int i = 0; i < n; ++i) tried += gate.shouldTry() ? 1 : 0;
  return tried;
}

}  // namespace

TEST(CompressionGate, RestsAfterARunOfMissesAndProbesAgain) {
  CompressionGate gate;
  for (uint32_t i = 0; i + 1 < CompressionGate::kMissesBeforeRest; ++i) {
    ASSERT_TRUE(gate.shouldTry());
    gate.record(false);
  }
  EXPECT_TRUE(gate.shouldTry());
  gate.record(false);  // the run is complete: rest
  EXPECT_EQ(0, attemptsOf(gate, int(CompressionGate::kRestPackets)));
  EXPECT_TRUE(gate.shouldTry());  // the probe
  gate.record(false);             // still nothing shrinks: rest at once
  EXPECT_EQ(0, attemptsOf(gate, int(CompressionGate::kRestPackets)));
  EXPECT_TRUE(gate.shouldTry());
  gate.record(true);  // shrank: open until a whole run of misses
  for (uint32_t i = 0; i + 1 < CompressionGate::kMissesBeforeRest; ++i) {
    ASSERT_TRUE(gate.shouldTry());
    gate.record(false);
  }
  EXPECT_TRUE(gate.shouldTry());
}

// What the receiver gets is always a valid payload of the same bytes: raw when
// the gate rests, the block did not shrink or the bytes are short; LZ4 when it did.
TEST(CompressionGate, GatedPayloadsAreValidAndOnlyShrinkingBlocksGoCompressed) {
  struct Case {
    std::string bytes;
    uint8_t flag;
  };
  const Case cases[] = {{randomBytes(1350, 1), kPayloadRaw}, {textBytes(1350), kPayloadLz4},
                        {textBytes(255), kPayloadRaw}, {std::string(), kPayloadRaw}};
  for (const Case& c : cases) {
    CompressionGate gate;
    std::string out = "x";
    appendGatedPayload(c.bytes.data(), c.bytes.size(), out, gate);
    ASSERT_GT(out.size(), 1u);
    EXPECT_EQ(c.flag, uint8_t(out[1])) << c.bytes.size();
    EXPECT_EQ(c.bytes, decompressPayload(out.substr(1))) << c.bytes.size();
  }
}

TEST(CompressionGate, ShortPayloadsDoNotCountAsMisses) {
  CompressionGate gate;
  std::string small = randomBytes(100, 2), out;
  for (int i = 0; i < 100; ++i) appendGatedPayload(small.data(), small.size(), out, gate);
  EXPECT_TRUE(gate.shouldTry());
}

// A sender's gate rests over incompressible traffic and comes back for text;
// every datagram of the run opens to its packet.
TEST(CompressionGate, ChannelDatagramsThroughAGateOpenToTheirPackets) {
  const std::string key = "0123456789ABCDEF0123456789abcdef";
  kiv::AesCbcCipher seal(key), open(key);
  CompressionGate gate;
  int compressed = 0;
  for (int i = 0; i < 300; ++i) {
    std::string packet = i < 200 ? randomBytes(1200, unsigned(i)) : textBytes(1200);
    std::string datagram = sealClientChannelDatagram(seal, 1, 9, packet.data(), packet.size(), &gate);
    std::string data = DeShufPacket(datagram);
    ASSERT_GT(data.size(), 1u);
    std::string payload = data.substr(1), opened;
    uint64_t outer = 0, inner = 0;
    openClientChannelPayload(open, reinterpret_cast<uint8_t*>(&payload[0]), payload.size(), outer, inner, opened);
    ASSERT_EQ(packet, opened) << i;
    // Wire size tells the flag: the text compresses to far less than 1200 bytes.
    if (datagram.size() < 1000) ++compressed;
  }
  // After the random run the gate rests at most kRestPackets, then the text compresses.
  EXPECT_GE(compressed, 100 - int(CompressionGate::kRestPackets));
}
