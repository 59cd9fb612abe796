/*
 * Checks the CRC-32 routine against Python's zlib over many slices of one random buffer. The
 * slices are listed first, sent to a single Python process, and its answers are read back in the
 * same order. Each implementation is then called directly as well, where the processor and the
 * length allow it.
 */
#include "kivnet/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "../../kivnet/src/crc32_paths.h"
#include "tool_runner.h"

TEST(Crc32, CheckValue) {
  EXPECT_EQ(kiv::crc32Of("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(kiv::crc32Of("", 0), 0u);
}

TEST(Crc32, EqualsPythonZlibForManyLengthsAndOffsets) {
  if (!kivtest::toolAvailable("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  std::mt19937 rng(7);
  std::string data(5000, '\0');
  for (char& c : data) c = char(rng());
  // Python prints the CRC of every (offset, length) slice listed on its first line.
  struct Slice {
    size_t offset, length;
  };
  std::vector<Slice> slices;
  // The lengths sit on and beside block sizes, and the offsets give unaligned starts. 4999 bytes
  // fit at offsets 0 and 1, but not at 7.
  for (size_t length : {1, 3, 15, 16, 17, 31, 63, 64, 65, 127, 128, 129, 255, 256, 1350, 1385, 4096, 4999})
    for (size_t offset : {0, 1, 7})
      if (offset + length <= data.size()) slices.push_back({offset, length});
  // Every length around the 64-byte step between the byte-wise and the folding path.
  for (size_t length = 0; length < 300; ++length) slices.push_back({3, length});
  std::string header;
  for (const Slice& s : slices) header += std::to_string(s.offset) + ":" + std::to_string(s.length) + " ";
  std::string out;
  // The script splits at the first newline only, because the random bytes after it may contain
  // newlines of their own.
  ASSERT_TRUE(kivtest::runTool(kivtest::python("import sys,zlib\n"
                                               "head,data=sys.stdin.buffer.read().split(b\"\\n\",1)\n"
                                               "for s in head.split():\n"
                                               " o,n=map(int,s.split(b\":\"))\n"
                                               " print(zlib.crc32(data[o:o+n]))"),
                               header + "\n" + data, out));
  std::istringstream lines(out);
  namespace paths = kiv::crc32_paths;
  for (const Slice& s : slices) {
    uint64_t expect = 0;
    ASSERT_TRUE(lines >> expect);
    const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + s.offset;
    EXPECT_EQ(kiv::crc32Of(p, s.length), expect) << s.offset << ":" << s.length;
    // Every path the machine can run, not only the one it picks.
    EXPECT_EQ(paths::zlib(0, p, s.length), expect) << s.offset << ":" << s.length;
    // The folding paths have minimum lengths, 64 bytes here and 128 for the wide one, so shorter
    // slices must not reach them directly.
    if (paths::cpuHasClmul() && s.length >= 64) {
      EXPECT_EQ(paths::clmul(p, s.length), expect) << s.offset << ":" << s.length;
    }
    if (paths::cpuHasWideClmul() && s.length >= 128) {
      EXPECT_EQ(paths::wideClmul(p, s.length), expect) << s.offset << ":" << s.length;
    }
  }
}
