/*
 * Tests the payload format in which a leading flag byte says whether raw bytes (0) or an LZ4 block
 * (1) follow. Payloads are round-tripped, compared with the blocks liblz4 makes, and exchanged
 * with Python's lz4 module as an independent second implementation; those two tests are skipped
 * where it is not installed. Damaged, random and oversized input must be rejected through a false
 * return or a KivException, depending on the function called.
 */
#include "kivnet/compression.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <random>

#include "kivnet/kiv_exception.h"
#include "tool_runner.h"
#include "random_bytes.h"

using namespace kiv::udpcomm;

namespace {

using kivtest::randomBytes;

std::string textBytes(size_t n) {
  std::string s;
  // The number restarts every 37 lines, so the text repeats and compresses well.
  for (size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i % 37) + " of the tunnel\n";
  s.resize(n);
  return s;
}

// Decodes a raw LZ4 block with python's lz4 module.
bool pythonDecode(const std::string& block, size_t size, std::string& out) {
  // A raw LZ4 block does not record its decoded size, so the script has to be told it.
  return kivtest::runTool(kivtest::python("import sys,lz4.block\n"
                                          "d=sys.stdin.buffer.read()\n"
                                          "sys.stdout.buffer.write(lz4.block.decompress(d,uncompressed_size=" +
                                          std::to_string(size) + "))"),
                          block, out);
}

bool pythonEncode(const std::string& data, std::string& block) {
  // store_size=False leaves out the size header that Python's module would put in front, since the
  // payload format holds the bare block.
  return kivtest::runTool(kivtest::python("import sys,lz4.block\n"
                                          "sys.stdout.buffer.write(lz4.block.compress("
                                          "sys.stdin.buffer.read(),store_size=False))"),
                          data, block);
}

bool pythonLz4Available() {
  std::string out;
  // The shell command runs only if the interpreter exists, and exits with 0 only if the import
  // works.
  return kivtest::toolAvailable("/usr/bin/python3") &&
         system("/usr/bin/python3 -c 'import lz4.block' >/dev/null 2>&1") == 0;
}

}  // namespace

TEST(Compression, SwitchesToLz4At256Bytes) {
  std::string short255(255, 'a');
  std::string c = compressPayload(short255);
  // The flag byte plus the 255 bytes, stored as they are.
  ASSERT_EQ(c.size(), 256u);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c.substr(1), short255);

  std::string long256(256, 'a');
  c = compressPayload(long256);
  EXPECT_EQ(c[0], 1);
  EXPECT_LT(c.size(), 256u);
  EXPECT_EQ(decompressPayload(c), long256);
}

TEST(Compression, RoundTrips) {
  // Random bytes do not shrink under LZ4, so these inputs cover blocks larger than their source as
  // well as highly compressible ones.
  for (const std::string& in : {std::string(), randomBytes(1, 1), randomBytes(300, 2), randomBytes(1350, 3),
                                textBytes(1350), textBytes(200000), std::string(1 << 20, '\0'),
                                randomBytes(1 << 20, 7)}) {
    EXPECT_EQ(decompressPayload(compressPayload(in)), in) << in.size();
  }
}

TEST(Compression, MakesTheDefaultCompressorsBlocks) {
  // Varied sizes and contents on one thread, so that whatever state the
  // compressor keeps between calls is exercised.
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    // Starting at 256 keeps each input on the LZ4 side of the switch. Every tenth may reach 70255
    // bytes, further than the 65535 an LZ4 match can reach back; the others stop at 3255.
    size_t n = 256 + rng() % (i % 10 == 0 ? 70000 : 3000);
    std::string in = i % 3 == 0 ? randomBytes(n, unsigned(i)) : i % 3 == 1 ? textBytes(n) : std::string(n, char(i));
    // With LZ4_compressBound bytes of room the compressor cannot fail for lack of space.
    std::string block(size_t(LZ4_compressBound(int(n))), '\0');
    int size = LZ4_compress_default(in.data(), &block[0], int(n), int(block.size()));
    ASSERT_GT(size, 0);
    block.resize(size_t(size));
    EXPECT_EQ(compressPayload(in), std::string(1, '\x01') + block) << i;
  }
}

TEST(Compression, AppendWritesAfterWhatIsThere) {
  std::string out = "head";
  std::string in = textBytes(1000);
  appendCompressedPayload(in.data(), in.size(), out);
  EXPECT_EQ(out.substr(0, 4), "head");
  EXPECT_EQ(out.substr(4), compressPayload(in));
}

TEST(Compression, FlagRules) {
  EXPECT_EQ(decompressPayload(""), "");
  EXPECT_EQ(decompressPayload(std::string(1, '\0')), "");
  // A flag other than 0 or 1 is not stripped: the whole payload comes back, flag byte included.
  EXPECT_EQ(decompressPayload(std::string("\x02xyz")), "\x02xyz");
  EXPECT_EQ(decompressPayload(std::string("\xffxyz")), "\xffxyz");
}

TEST(Compression, CorruptBlocksFailClearly) {
  std::string good = compressPayload(textBytes(5000));
  // Random bytes make a block of about the source size, so the cut version below is still a large
  // one.
  std::string large = compressPayload(randomBytes(300000, 9));
  struct Case {
    const char* name;
    std::string payload;
  };
  const Case cases[] = {
      {"flag alone", std::string(1, '\x01')},
      {"garbage", std::string(1, '\x01') + randomBytes(1400, 4)},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"last byte missing", good.substr(0, good.size() - 1)},
      {"large block cut short", large.substr(0, large.size() - 100)},
      // A literal run of 0 then a match 0x0400 bytes back, before any output.
      {"offset before the start", std::string("\x01\x04\x00\x04\x00\x00\x00\x00", 8)},
  };
  for (const Case& c : cases) {
    // Old content shows that a failed decode empties the output instead of leaving it for the
    // caller to mistake for a result.
    std::string out = "stale";
    EXPECT_FALSE(tryDecompressPayload(c.payload.data(), c.payload.size(), out)) << c.name;
    EXPECT_EQ(out, "") << c.name;
    try {
      // The same payload through the throwing form, which has to report what the other one signals
      // with false.
      decompressPayload(c.payload);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const kiv::udpcomm::KivException& e) {
      EXPECT_EQ(e.getMessage(), "corrupt compressed payload") << c.name;
    }
  }
}

TEST(Compression, ControlPayloadsAreCappedBeforeTheyAreAllocated) {
  using kiv::udpcomm::kMaxControlPayload;
  struct Case {
    const char* name;
    std::string payload;
    bool fits;
  };
  // A run of one letter compresses at close to 255 to 1, so 17 MiB arrives as roughly 70 kB and
  // its decoded size is what breaks the cap. The raw case shows that uncompressed payloads are
  // held to it too.
  const Case cases[] = {
      {"15 MiB compressed", compressPayload(std::string(15u << 20, 'z')), true},
      {"exactly the cap", compressPayload(std::string(kMaxControlPayload, 'z')), true},
      {"17 MiB compressed", compressPayload(std::string(17u << 20, 'z')), false},
      {"one past the cap, raw", std::string(1, '\0') + std::string(kMaxControlPayload + 1, 'r'), false},
  };
  for (const Case& c : cases) {
    if (c.fits) {
      // The size decoded without a cap is the reference, so a capped decode that cut the data
      // short would fail.
      EXPECT_EQ(decompressPayload(c.payload, kMaxControlPayload).size(), decompressPayload(c.payload).size()) << c.name;
      continue;
    }
    try {
      decompressPayload(c.payload, kMaxControlPayload);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const kiv::udpcomm::KivException& e) {
      EXPECT_EQ(e.getMessage(), "decompressed payload over its cap") << c.name;
    }
  }
}

TEST(Compression, RandomLz4PayloadsNeverCrash) {
  // A fixed seed repeats the same payloads in each run, so a failure can be reproduced.
  std::mt19937 rng(8);
  std::string out;
  for (int i = 0; i < 3000; ++i) {
    std::string payload = std::string(1, '\x01') + randomBytes(rng() % 600, unsigned(i));
    // Mostly rejected; a rare accident may decode, but never past the bound.
    if (tryDecompressPayload(payload.data(), payload.size(), out)) {
      // The bound is computed from the block alone, hence the - 1 for the flag byte.
      EXPECT_LE(out.size(), lz4DecodeBound(payload.size() - 1));
    }
  }
}

TEST(Compression, OurBlocksDecodeWithPythonLz4) {
  if (!pythonLz4Available()) GTEST_SKIP() << "python3-lz4 is not installed";
  for (const std::string& in : {randomBytes(1350, 5), textBytes(1350), textBytes(70000), std::string(300000, 'z')}) {
    std::string payload = compressPayload(in);
    // The inputs are all longer than 256 bytes, so the flag must be 1, and what follows it is the
    // bare block Python expects.
    ASSERT_EQ(payload[0], 1);
    std::string decoded;
    ASSERT_TRUE(pythonDecode(payload.substr(1), in.size(), decoded));
    EXPECT_EQ(decoded, in) << in.size();
  }
}

TEST(Compression, PythonBlocksDecodeHereUpToTheRatioBound) {
  if (!pythonLz4Available()) GTEST_SKIP() << "python3-lz4 is not installed";
  // The zeros compress close to LZ4's 255:1 limit and decode past the first
  // buffer size tried.
  for (const std::string& in : {textBytes(3000), randomBytes(2000, 6), std::string(4 << 20, '\0')}) {
    std::string block;
    ASSERT_TRUE(pythonEncode(in, block));
    // Python returns just the block, so the flag is put in front by hand.
    EXPECT_EQ(decompressPayload(std::string(1, '\x01') + block), in) << in.size();
  }
}
