/*
 * Tests how channel packets are sealed into datagrams and opened again, for the client and the
 * server direction. The layout tests take a sealed datagram apart with separate functions and
 * compare it with bytes put together by hand; the others open payloads in place, inside the buffer
 * that holds them. A client datagram carries the session id twice, in front of the cipher text and
 * inside it, while a server datagram has none. Later tests cover batches, damaged and oversized
 * payloads, and a key reset that runs against an open in progress.
 */
#include "kivnet/channel_frame.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "kivnet/channel_cipher.h"
#include "kivnet/channel_iv.h"
#include "kivnet/compression.h"
#include "kivnet/compression_gate.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/outer_layer.h"
#include "kivnet/pack.h"
#include "kivnet/pack_cipher.h"
#include "random_bytes.h"
#include "thread_state.h"

using namespace kiv::udpcomm;

namespace {

const std::string kSessionKey = "0123456789ABCDEF0123456789abcdef";
// The eight bytes all differ, so a swapped or shifted byte shows in a comparison.
const uint64_t kSessionId = 0x1122334455667788ULL;

using kivtest::randomBytes;

std::string ipLikePacket(size_t n) {
  std::string s;
  while (s.size() < n) s += "E\x00\x05\x46 tunnel packet with some repeating content ";
  s.resize(n);
  return s;
}

std::string be64(uint64_t v) {
  // Sized to eight bytes first, because storeBe64 writes through a raw pointer and cannot grow the
  // string.
  std::string s(8, '\0');
  kiv::storeBe64(reinterpret_cast<uint8_t*>(&s[0]), v);
  return s;
}

// The data of a datagram after its outer layer.
std::string outerData(const std::string& datagram) { return DeShufPacket(datagram); }

// Turns the outcome of a call into one number for the case tables: 0 for no exception, the code
// itself for a thrown PACKRETCODE, -1 for a KivException. Other exception types pass through and
// fail the test.
int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (kiv::PACKRETCODE code) {
    return code;
  } catch (const KivException&) {
    return -1;
  }
  return 0;
}

}  // namespace

TEST(ChannelFrame, ClientDatagramIsTheDocumentedLayout) {
  kiv::AesCbcCipher cipher(kSessionKey);
  // The sizes give an empty packet, one short enough to stay raw, and one past the 256 bytes at
  // which compressPayload switches to LZ4.
  for (size_t n : {0, 100, 1350}) {
    std::string packet = ipLikePacket(n);
    std::string data = outerData(sealClientChannelDatagram(cipher, 1, kSessionId, packet.data(), packet.size()));
    // One leading byte plus the eight of the session id; without this check substr(9) would throw
    // on shorter data.
    ASSERT_GE(data.size(), 9u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data.substr(1, 8), be64(kSessionId));
    std::string inner = kiv::decryptUnpack(kSessionKey, data.substr(9), kDataChannelIvText);
    // The decrypted part is a zero byte, the session id again, then the flagged payload, so its
    // prefix is nine bytes long.
    EXPECT_EQ(inner, std::string(1, '\0') + be64(kSessionId) + compressPayload(packet)) << n;
  }
}

TEST(ChannelFrame, ServerDatagramIsTheDocumentedLayout) {
  kiv::AesCbcCipher cipher(kSessionKey);
  std::string packet = ipLikePacket(1400);
  std::string data = outerData(sealServerChannelDatagram(cipher, 65, packet.data(), packet.size()));
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(uint8_t(data[0]), 65);
  // The cipher text starts right after the first byte, since this direction has no session id to
  // skip.
  EXPECT_EQ(kiv::decryptUnpack(kSessionKey, data.substr(1), kDataChannelIvText), compressPayload(packet));
}

TEST(ChannelFrame, BothDirectionsOpenInPlace) {
  kiv::AesCbcCipher cipher(kSessionKey);
  for (const std::string& packet : {std::string(), ipLikePacket(100), ipLikePacket(1400), randomBytes(1350, 1)}) {
    std::string datagram = sealClientChannelDatagram(cipher, 1, kSessionId, packet.data(), packet.size());
    auto* p = reinterpret_cast<uint8_t*>(&datagram[0]);
    size_t offset = 0, length = 0;
    ASSERT_TRUE(deShufPacketInPlace(p, datagram.size(), offset, length));
    uint64_t outer = 0, inner = 0;
    std::string opened;
    // offset and length describe the data inside the datagram's own buffer; the + 1 and - 1 step
    // over the leading byte, which is not part of the payload.
    openClientChannelPayload(cipher, p + offset + 1, length - 1, outer, inner, opened);
    EXPECT_EQ(outer, kSessionId);
    EXPECT_EQ(inner, kSessionId);
    EXPECT_EQ(opened, packet);

    datagram = sealServerChannelDatagram(cipher, 1, packet.data(), packet.size());
    // The assignment may have given the string a new buffer, so the old pointer must not be used
    // again.
    p = reinterpret_cast<uint8_t*>(&datagram[0]);
    ASSERT_TRUE(deShufPacketInPlace(p, datagram.size(), offset, length));
    openServerChannelPayload(cipher, p + offset + 1, length - 1, opened);
    EXPECT_EQ(opened, packet);
  }
}

// A batch sealed side by side is byte for byte what sealing its packets one
// by one makes (the same random draws in the same order): raw, compressed,
// empty and short packets mixed, in both directions, past one run's worth.
TEST(ChannelFrame, ABatchSealsAsItsPacketsOneByOne) {
  std::vector<std::string> packets;
  for (int i = 0; i < 70; ++i) {
    // The lengths lie on both sides of the 256-byte compression threshold: 1350, 1400, 0, 40, and
    // in the last case 304 to 369 as i runs from 4 to 69.
    switch (i % 5) {
      case 0: packets.push_back(randomBytes(1350, unsigned(i))); break;
      case 1: packets.push_back(ipLikePacket(1400)); break;
      case 2: packets.push_back(std::string()); break;
      case 3: packets.push_back(ipLikePacket(40)); break;
      default: packets.push_back(randomBytes(size_t(300 + i), unsigned(i))); break;
    }
  }
  for (bool client : {true, false}) {
    SCOPED_TRACE(client ? "client" : "server");
    for (int tail : {kRandomTail, 5}) {
      // Each path has its own cipher and gate, both fresh, so state left by one cannot leak into
      // the other and both gates see the same sequence of packets.
      kiv::AesCbcCipher alone(kSessionKey), batch(kSessionKey);
      CompressionGate aloneGate, batchGate;
      // The batch outputs start with old content to show that sealing replaces it; appending would
      // make the comparison fail.
      std::vector<std::string> expect(packets.size()), sealed(packets.size(), "stale bytes");
      srand(41);
      for (size_t i = 0; i < packets.size(); ++i) {
        if (client)
          sealClientChannelDatagramInto(alone, 1, kSessionId, packets[i].data(), packets[i].size(), expect[i],
                                        &aloneGate, tail);
        else
          sealServerChannelDatagramInto(alone, 1, packets[i].data(), packets[i].size(), expect[i], &aloneGate, tail);
      }
      // Seeding again restarts rand() at the same point; without it the batch would draw other
      // bytes and differ even when it is right.
      srand(41);
      if (client)
        sealClientChannelDatagramsInto(batch, 1, kSessionId, packets.data(), packets.size(), sealed.data(),
                                       &batchGate, tail);
      else
        sealServerChannelDatagramsInto(batch, 1, packets.data(), packets.size(), sealed.data(), &batchGate, tail);
      for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(sealed[i], expect[i]) << i;
    }
  }
}

TEST(ChannelFrame, DamagedPayloadsFailWithTheReadersErrors) {
  kiv::AesCbcCipher cipher(kSessionKey);
  std::string packet = ipLikePacket(1000);
  std::string payload;
  appendServerChannelPayload(cipher, packet.data(), packet.size(), payload);
  // Properly encrypted, so decryption and the length check succeed and the failure comes from the
  // decompressor, as a KivException rather than a pack code.
  std::string corruptLz4 = kiv::packEncrypt(kSessionKey, std::string("\x01garbage-block-bytes"), kDataChannelIvText);
  // Encrypted without packEncrypt, so these four bytes stand where the length is read. The size 4
  // is passed because the literal ends in a zero byte, which would otherwise be cut off.
  std::string hugeLength = kiv::aesCbcEncrypt(kSessionKey, std::string("\xff\xff\xff\x00", 4), kDataChannelIvText);
  struct Case {
    const char* name;
    std::string payload;
    int error;
  };
  // An AES block is 16 bytes: 15 is one short of a block, and 16 is a single whole block that
  // cannot hold the length it announces.
  const Case cases[] = {
      {"empty", "", kiv::PACK_LENGTH_ERROR},
      {"less than a block", payload.substr(0, 15), kiv::PACK_LENGTH_ERROR},
      {"cut after the first block", payload.substr(0, 16), kiv::PACK_LENGTH_ERROR},
      {"length beyond the data", hugeLength, kiv::PACK_LENGTH_ERROR},
      {"corrupt compressed packet", corruptLz4, -1},
  };
  for (const Case& c : cases) {
    // Opening changes the buffer, so each case works on a copy. For the empty case &work[0] is
    // still valid and points at the terminator.
    std::string work = c.payload;
    std::string opened;
    EXPECT_EQ(errorOf([&] {
                openServerChannelPayload(cipher, reinterpret_cast<uint8_t*>(&work[0]), work.size(), opened);
              }),
              c.error)
        << c.name;
  }

  // The client form needs its session id and the inner prefix as well.
  std::string innerTooShort = be64(kSessionId) + kiv::packEncrypt(kSessionKey, std::string(8, '\0'), kDataChannelIvText);
  // Seven bytes are one short of the session id in front; the second payload has that id, but its
  // decrypted part of eight bytes is one short of the nine-byte inner prefix.
  for (const std::string& bad : {std::string(7, 'x'), innerTooShort}) {
    std::string work = bad;
    uint64_t outer = 0, inner = 0;
    std::string opened;
    EXPECT_EQ(errorOf([&] {
                openClientChannelPayload(cipher, reinterpret_cast<uint8_t*>(&work[0]), work.size(), outer, inner,
                                         opened);
              }),
              kiv::PACK_LENGTH_ERROR);
  }
}

TEST(ChannelFrame, PayloadsAreCappedAtTheLargestPacketTheyMayCarry) {
  kiv::AesCbcCipher cipher(kSessionKey);
  struct Case {
    const char* name;
    size_t size;
    bool raw;  // sent uncompressed (flag 0) rather than as an LZ4 block
  };
  const Case cases[] = {
      {"LZ4 block at the cap", kMaxChannelPayload, false},
      {"LZ4 block one past the cap", kMaxChannelPayload + 1, false},
      {"LZ4 block of 16 MiB", size_t(16) << 20, false},
      {"raw at the cap", kMaxChannelPayload, true},
      {"raw one past the cap", kMaxChannelPayload + 1, true},
  };
  for (const Case& c : cases) {
    const std::string packet = ipLikePacket(c.size);
    const bool fits = c.size <= kMaxChannelPayload;
    std::string server;
    if (c.raw) {
      // Built by hand with flag 0, because the append function would compress a packet of this
      // size.
      server = kiv::packEncrypt(kSessionKey, std::string(1, '\0') + packet, kDataChannelIvText);
    } else {
      appendServerChannelPayload(cipher, packet.data(), packet.size(), server);
    }
    std::string opened;
    EXPECT_EQ(errorOf([&] { openServerChannelPayload(cipher, reinterpret_cast<uint8_t*>(&server[0]), server.size(), opened); }),
              fits ? 0 : -1)
        << c.name;
    // Checks both sides: a packet at the cap comes back whole, and one past it is not handed out
    // in spite of the error.
    EXPECT_EQ(opened == packet, fits) << c.name;
    if (c.raw) continue;
    std::string client;
    appendClientChannelPayload(cipher, kSessionId, packet.data(), packet.size(), client);
    uint64_t outer = 0, inner = 0;
    // Still holds the packet from the server direction; left there, it could make the comparison
    // below pass without the client open writing anything.
    opened.clear();
    EXPECT_EQ(errorOf([&] {
                openClientChannelPayload(cipher, reinterpret_cast<uint8_t*>(&client[0]), client.size(), outer, inner,
                                         opened);
              }),
              fits ? 0 : -1)
        << c.name;
    EXPECT_EQ(opened == packet, fits) << c.name;
  }
}

// A receive's datagrams are opened under one hold of a cipher lane: the run
// opens each as a single open would, and a key wipe meanwhile waits for the
// run to end, after which nothing opens.
TEST(ChannelFrame, AnOpenerHoldsItsLaneForTheWholeRun) {
  kiv::AesCbcCipher sealer(kSessionKey);
  ChannelCipher cipher;
  cipher.setKey(kSessionKey);
  std::vector<std::string> payloads;
  std::vector<std::string> packets;
  for (size_t n : {0, 90, 1400, 1350}) {
    packets.push_back(n == 1350 ? randomBytes(n, 7) : ipLikePacket(n));
    std::string datagram = sealServerChannelDatagram(sealer, 1, packets.back().data(), packets.back().size());
    auto* p = reinterpret_cast<uint8_t*>(&datagram[0]);
    size_t offset = 0, length = 0;
    ASSERT_TRUE(deShufPacketInPlace(p, datagram.size(), offset, length));
    payloads.push_back(datagram.substr(offset + 1, length - 1));
  }
  // Carries the wiper's kernel thread id to this thread, which needs it to look up whether the
  // wiper is asleep.
  std::atomic<pid_t> wiping{0};
  std::atomic<bool> wiped{false};
  // Declared outside the block so that it can be joined after the opener is gone.
  std::thread wiper;
  {
    // Gives up the lane at the end of this block. The join has to come after that: inside the
    // block, this thread would wait for the wiper while the wiper waits for the lane.
    ChannelCipher::Opener opener(cipher, 3);
    for (size_t i = 0; i < payloads.size(); ++i) {
      std::string opened;
      ASSERT_TRUE(opener.open(reinterpret_cast<uint8_t*>(&payloads[i][0]), payloads[i].size(), opened));
      EXPECT_EQ(opened, packets[i]);
      // Started after the first open, so the remaining three run while the wipe is already
      // waiting.
      if (i == 0) {
        wiper = std::thread([&] {
          wiping = pid_t(syscall(SYS_gettid));
          cipher.reset();
          wiped = true;
        });
        // The wipe either blocks on the lane's lock or, were the lock let go, gets through.
        ASSERT_TRUE(pollUntil([&] { return wiped || asleepOnALock(wiping); }));
      }
    }
    EXPECT_FALSE(wiped) << "the wipe waits for the run";
  }
  wiper.join();
  std::string payload = payloads[1], opened;
  EXPECT_FALSE(cipher.open(reinterpret_cast<uint8_t*>(&payload[0]), payload.size(), opened, 3));
  EXPECT_FALSE(ChannelCipher::Opener(cipher, 3).open(reinterpret_cast<uint8_t*>(&payload[0]), payload.size(), opened));
}
