// The DNS-mapping cache file format, and what it does with damaged files.
#include <gtest/gtest.h>

#include <random>

#include "kivnet/dns_cache_file.h"
#include "kivnet/pack.h"
#include "kivnet/pack_cipher.h"
#include "tool_runner.h"

namespace {

// The lists hold zero, one and three addresses, so the joined text is met empty, without a
// separator and with two.
kiv::ServerMapping sampleMapping() {
  return {
      {"tcp://rpc.example", {"tcp://10.0.0.1:8443"}},
      {"udp://access.example", {}},
      {"udp://rpc.example", {"udp://10.0.0.1:443", "udp://10.0.0.2:443", "udp://relay.example:53"}},
  };
}

TEST(DnsCacheFile, RoundTripsEveryListIncludingAnEmptyOne) {
  std::string file = kiv::encodeDnsCache(sampleMapping());
  EXPECT_EQ(file.size() % 16, 0u);
  kiv::ServerMapping decoded;
  ASSERT_TRUE(kiv::decodeDnsCache(file, decoded));
  // The key with the empty list must survive with an empty vector, not vanish or gain one empty
  // string.
  EXPECT_EQ(decoded, sampleMapping());
}

TEST(DnsCacheFile, IsThePackedStringMapUnderAes256CbcAsOpensslReadsIt) {
  if (!kivtest::toolAvailable("/usr/bin/openssl")) GTEST_SKIP() << "openssl is not installed";
  std::string file = kiv::encodeDnsCache(sampleMapping());
  std::string plain;
  ASSERT_TRUE(kivtest::runTool("/usr/bin/openssl enc -d -aes-256-cbc -nopad -K " +
                                   kivtest::toHex(kiv::kDnsCacheKey) + " -iv " +
                                   kivtest::toHex(kiv::kDnsCacheIvText),
                               file, plain));
  ASSERT_GE(plain.size(), 9u);
  // u32 length, then the map's type bytes and its u16 entry count.
  EXPECT_EQ(kivtest::toHex(plain.substr(4, 5)), "0a40400003");
  // Each list is stored as a single string, with the byte 0x12 between its entries.
  std::string joined = std::string("udp://10.0.0.1:443") + '\x12' + "udp://10.0.0.2:443" + '\x12' +
                       "udp://relay.example:53";
  EXPECT_NE(plain.find(joined), std::string::npos);
}

TEST(DnsCacheFile, RepeatedSeparatorsGiveNoEmptyEntries) {
  // The literal is split before the b because that letter is a hex digit and would be read as part
  // of the escape.
  kiv::StringMap map{{"udp://k", std::string("a\x12\x12") + "b\x12"}};
  std::string packed;
  kiv::PackWriter(packed).writeStringMap(map);
  kiv::ServerMapping decoded;
  ASSERT_TRUE(kiv::decodeDnsCache(kiv::packEncrypt(kiv::kDnsCacheKey, packed, kiv::kDnsCacheIvText), decoded));
  EXPECT_EQ(decoded["udp://k"], (std::vector<std::string>{"a", "b"}));
}

// Every kind of damage is refused without throwing, and leaves the target alone.
TEST(DnsCacheFile, DamagedOrForeignBytesAreRefused) {
  std::string good = kiv::encodeDnsCache(sampleMapping());
  // A fixed seed makes the same garbage on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string garbage(1 << 20, '\0');
  for (char& c : garbage) c = char(random());
  std::string flipped = good;
  // In CBC one changed byte garbles its whole block and flips the same bits in the next one.
  flipped[good.size() / 2] ^= 0x5A;
  std::string packedOther;
  kiv::PackWriter(packedOther).writeStringMap(kiv::StringMap{{"udp://k", "udp://1.2.3.4:1"}});
  std::string otherKey = kiv::packEncrypt(std::string(32, 'x'), packedOther, kiv::kDnsCacheIvText);
  // This deciphers properly under the right key, so only the check of the map's layout can refuse
  // it.
  std::string notAMap = kiv::packEncrypt(kiv::kDnsCacheKey, "plain text, no map", kiv::kDnsCacheIvText);
  // The map in front is complete and valid. The decoder must also notice that bytes are left over
  // after it.
  std::string trailing = kiv::packEncrypt(kiv::kDnsCacheKey, packedOther + "extra", kiv::kDnsCacheIvText);

  // Cutting after 16 bytes leaves one valid block that deciphers correctly, so the refusal has to
  // come from the lengths inside it, not from the file size.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"shorter than a block", good.substr(0, 15)},
      {"cut after the first block", good.substr(0, 16)},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"one byte flipped", flipped},
      {"a mebibyte of garbage", garbage},
      {"another key", otherKey},
      {"not a string map", notAMap},
      {"bytes after the map", trailing},
  };
  for (const auto& c : cases) {
    // The target starts with an entry of its own, which shows whether a failed decode clears it or
    // adds to it.
    kiv::ServerMapping target{{"udp://kept", {"udp://9.9.9.9:1"}}};
    EXPECT_FALSE(kiv::decodeDnsCache(c.second, target)) << c.first;
    EXPECT_EQ(target.size(), 1u) << c.first;
  }
}

}  // namespace
