/*
 * Checks the Reed-Solomon erasure code over GF(256): codec creation, parity, rebuilding lost
 * shards, and the matrix helpers beneath. `Group` encodes random data with a codec, then erases
 * chosen shards in a copy and asks for them back. Expected values come from the separate
 * arithmetic in `gf256ref`, so a mistake in the library's own tables cannot cancel itself out.
 */
#include "kivnet/reed_solomon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gf256_reference.h"

using namespace kiv;

namespace {

// One encoded group kept intact as the reference. Rebuilding works on a copy of the data rows, so
// one group serves many erasure patterns.
struct Group {
  int k;
  int m;
  size_t size;
  std::vector<std::vector<uint8_t>> shards;  // k data, then m parity

  Group(const RsCodec& codec, size_t blockSize, uint32_t seed) : k(codec.dataShards), m(codec.parityShards), size(blockSize) {
    std::mt19937 rng(seed);
    shards.assign(size_t(k + m), std::vector<uint8_t>(size));
    for (int i = 0; i < k; ++i)
      for (uint8_t& b : shards[size_t(i)]) b = uint8_t(rng());
    std::vector<const uint8_t*> in;
    std::vector<uint8_t*> out;
    for (int i = 0; i < k; ++i) in.push_back(shards[size_t(i)].data());
    // Parity is written straight into the last m rows. The row pointers stay valid because
    // `shards` is not resized after the assignment above.
    for (int i = 0; i < m; ++i) out.push_back(shards[size_t(k + i)].data());
    rsCodeShards(codec.parityMatrix.data(), in.data(), out.data(), k, m, size);
  }

  // Rebuilds the data shards in `lost` (any shard indices) from the others.
  // Returns rsReconstruct's result; on success the erased data rows hold the
  // rebuilt bytes, otherwise they keep the 0xEE they were erased with.
  int rebuild(const RsCodec& codec, const std::vector<int>& lost, std::vector<std::vector<uint8_t>>& data) const {
    data.assign(shards.begin(), shards.begin() + k);
    std::vector<int> erased;
    std::vector<const uint8_t*> parity;
    // Parity rows are numbered from 0, not from k. With k = 7, m = 3 and shards 0, 2, 4 and 9
    // lost, the erased rows are 0, 2, 4, and shard 9 only withholds parity 2, leaving numbers 0
    // and 1.
    std::vector<int> numbers;
    for (int s : lost)
      if (s < k) {
        erased.push_back(s);
        std::fill(data[size_t(s)].begin(), data[size_t(s)].end(), 0xEE);
      }
    for (int p = 0; p < m; ++p)
      if (std::find(lost.begin(), lost.end(), k + p) == lost.end()) {
        parity.push_back(shards[size_t(k + p)].data());
        numbers.push_back(p);
      }
    std::vector<uint8_t*> blocks;
    // The reference matters: a copied row would be gone after each step and leave its pointer
    // dangling.
    for (auto& row : data) blocks.push_back(row.data());
    return rsReconstruct(codec, blocks.data(), size, parity.data(), numbers.data(), int(parity.size()),
                         erased.data(), int(erased.size()));
  }

  bool dataIntact(const std::vector<std::vector<uint8_t>>& data) const {
    // `data` has k rows, so the comparison ends before the parity rows.
    return std::equal(data.begin(), data.end(), shards.begin());
  }
};

// Calls f with every subset of {0 .. n-1} of at most `most` members.
template <typename F>
void forEachSubset(int n, int most, std::vector<int>& chosen, int from, F&& f) {
  // Called on entry, so the empty set and every smaller set are visited as well as the full-sized
  // ones. `chosen` must start empty; recursing from i + 1 keeps members ascending, so each set
  // comes once. For n = 4 and most = 2 that is 1 + 4 + 6 = 11 calls.
  f(chosen);
  if (int(chosen.size()) == most) return;
  for (int i = from; i < n; ++i) {
    chosen.push_back(i);
    forEachSubset(n, most, chosen, i + 1, f);
    chosen.pop_back();
  }
}

}  // namespace

TEST(ReedSolomon, CodecLimits) {
  // Both counts must be at least 1 and their sum at most 255: 200 + 55 is made, 200 + 56 is not.
  struct Case {
    int k, m;
    bool made;
  } cases[] = {{10, 0, false}, {0, 3, false}, {-1, 3, false}, {200, 56, false},
               {200, 55, true}, {1, 1, true},  {254, 1, true},  {1, 254, true}};
  for (const Case& c : cases) {
    // A refused codec also prints a line to stderr, which is captured so that its exact text, and
    // silence on success, can be checked.
    testing::internal::CaptureStderr();
    auto codec = rsNewCodec(c.k, c.m);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(codec != nullptr, c.made) << c.k << "," << c.m;
    EXPECT_EQ(err, c.made ? "" : "err=1\n") << c.k << "," << c.m;
    if (!codec) continue;
    EXPECT_EQ(codec->shards, c.k + c.m);
    ASSERT_EQ(codec->encodeMatrix.size(), size_t((c.k + c.m) * c.k));
    // Systematic: the first k rows are the identity.
    for (int r = 0; r < c.k; ++r)
      for (int col = 0; col < c.k; ++col)
        ASSERT_EQ(codec->encodeMatrix[size_t(r * c.k + col)], r == col ? 1 : 0) << c.k << "," << c.m;
    // The parity matrix repeats the rows below the identity, which start after k rows of k
    // entries.
    EXPECT_TRUE(std::equal(codec->parityMatrix.begin(), codec->parityMatrix.end(),
                           codec->encodeMatrix.begin() + c.k * c.k));
  }
}

TEST(ReedSolomon, ParityAgreesWithTheMatrixDefinition) {
  for (auto [k, m] : std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {7, 3}, {10, 4}, {10, 3}, {200, 55}}) {
    auto codec = rsNewCodec(k, m);
    ASSERT_TRUE(codec);
    std::vector<uint8_t> expected = gf256ref::parityMatrix(k, m);
    ASSERT_EQ(codec->parityMatrix, expected) << k << "," << m;

    // 301 is 18 * 16 + 13, so the bytes left over after 16-byte steps are checked too.
    Group group(*codec, 301, uint32_t(k * 1000 + m));
    for (int p = 0; p < m; ++p)
      for (size_t i = 0; i < group.size; ++i) {
        uint8_t sum = 0;
        // Addition in GF(256) is XOR, so this is the plain row-by-column product for one parity
        // byte.
        for (int c = 0; c < k; ++c) sum ^= gf256ref::mul(expected[size_t(p * k + c)], group.shards[size_t(c)][i]);
        ASSERT_EQ(group.shards[size_t(k + p)][i], sum) << k << "," << m << " parity " << p << " byte " << i;
      }
  }
}

TEST(ReedSolomon, EveryErasurePatternUpToMIsRebuilt) {
  // Block sizes that end on and off the wide steps of the multiply kernels.
  struct Case {
    int k, m;
    size_t size;
  } cases[] = {{1, 1, 1}, {2, 2, 17}, {3, 1, 16}, {7, 3, 1}, {7, 3, 1400}, {10, 4, 33}, {10, 4, 1400}};
  for (const Case& c : cases) {
    auto codec = rsNewCodec(c.k, c.m);
    ASSERT_TRUE(codec);
    Group group(*codec, c.size, uint32_t(c.k * 31 + c.m));
    std::vector<int> chosen;
    int patterns = 0;
    forEachSubset(c.k + c.m, c.m, chosen, 0, [&](const std::vector<int>& lost) {
      std::vector<std::vector<uint8_t>> data;
      // A failed assertion inside the lambda leaves only this call; the remaining patterns still
      // run, but the failed one is not counted.
      ASSERT_EQ(group.rebuild(*codec, lost, data), 0);
      ASSERT_TRUE(group.dataIntact(data)) << c.k << "," << c.m << " size " << c.size << " pattern " << patterns;
      ++patterns;
    });
    // Guards against passing with next to no patterns tried. The smallest case, 1 + 1, already has
    // 3: nothing lost, or either shard.
    EXPECT_GT(patterns, c.m);
  }
}

TEST(ReedSolomon, LargeGroupsRebuildRandomPatterns) {
  // k + m = 255, the largest group; random patterns of exactly m erasures.
  std::mt19937 rng(255);
  for (auto [k, m] : std::vector<std::pair<int, int>>{{200, 55}, {128, 127}, {254, 1}}) {
    auto codec = rsNewCodec(k, m);
    ASSERT_TRUE(codec);
    Group group(*codec, 64, uint32_t(k));
    for (int round = 0; round < 4; ++round) {
      std::vector<int> all(size_t(k + m));
      for (int i = 0; i < k + m; ++i) all[size_t(i)] = i;
      std::shuffle(all.begin(), all.end(), rng);
      // The first m entries of a shuffled list are m different shards, so each round loses as much
      // as the code can repair, with data and parity mixed.
      std::vector<int> lost(all.begin(), all.begin() + m);
      std::vector<std::vector<uint8_t>> data;
      ASSERT_EQ(group.rebuild(*codec, lost, data), 0);
      ASSERT_TRUE(group.dataIntact(data)) << k << "," << m << " round " << round;
    }
  }
}

TEST(ReedSolomon, MoreErasuresThanParityFailWithoutTouchingTheBlocks) {
  auto codec = rsNewCodec(7, 3);
  ASSERT_TRUE(codec);
  Group group(*codec, 100, 7);
  std::vector<std::vector<uint8_t>> data;
  // Losing shard 9 leaves two parity rows for three erased data rows. Four losses against m = 3
  // cannot be solved.
  EXPECT_EQ(group.rebuild(*codec, {0, 2, 4, 9}, data), -1);
  for (int e : {0, 2, 4})
    EXPECT_TRUE(std::all_of(data[size_t(e)].begin(), data[size_t(e)].end(), [](uint8_t b) { return b == 0xEE; }));
  // Nothing erased: nothing to do, nothing changed.
  EXPECT_EQ(group.rebuild(*codec, {}, data), 0);
  EXPECT_TRUE(group.dataIntact(data));
}

TEST(ReedSolomon, IndicesOutOfRangeOrRepeatedAreRefused) {
  auto codec = rsNewCodec(4, 2);
  ASSERT_TRUE(codec);
  std::vector<std::vector<uint8_t>> rows(6, std::vector<uint8_t>(8, 1));
  std::vector<uint8_t*> data{rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
  const uint8_t* parity[2] = {rows[4].data(), rows[5].data()};
  // In every case there are as many parity rows as erasures, so the refusal can only come from the
  // indices: data row 4 or -1, row 1 twice, parity 2 or -1, parity 0 twice.
  struct Case {
    std::vector<int> erased;
    std::vector<int> numbers;
  } cases[] = {{{4}, {0}}, {{-1}, {0}}, {{1, 1}, {0, 1}}, {{1}, {2}}, {{1}, {-1}}, {{1, 2}, {0, 0}}};
  for (const Case& c : cases) {
    EXPECT_EQ(rsReconstruct(*codec, data.data(), 8, parity, c.numbers.data(), int(c.numbers.size()),
                            c.erased.data(), int(c.erased.size())),
              -1);
    for (const auto& row : rows) EXPECT_EQ(row, std::vector<uint8_t>(8, 1));
  }
}

TEST(ReedSolomon, InvertMatrix) {
  // No codec is made in this test, so it sets up the tables itself and also works when run alone.
  rsInitTables();
  std::mt19937 rng(3);
  for (int n : {1, 2, 5, 16, 40}) {
    // A product of a unit lower and a unit upper triangle is invertible.
    std::vector<uint8_t> lower(size_t(n * n), 0), upper(size_t(n * n), 0);
    // Ones on both diagonals give each triangle a determinant of 1, and so their product too,
    // whatever the random entries are.
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        lower[size_t(r * n + c)] = r == c ? 1 : r > c ? uint8_t(rng()) : 0;
        upper[size_t(r * n + c)] = r == c ? 1 : r < c ? uint8_t(rng()) : 0;
      }
    std::vector<uint8_t> a = gf256ref::multiply(lower, upper, n, n, n);
    // Rows swapped so that the pivot search leaves the diagonal.
    if (n > 1) std::swap_ranges(a.begin(), a.begin() + n, a.begin() + n);
    // The inversion overwrites its input, so `a` is kept to multiply with the result.
    std::vector<uint8_t> inverse = a;
    ASSERT_EQ(rsInvertMatrix(inverse.data(), n), 0);
    std::vector<uint8_t> product = gf256ref::multiply(a, inverse, n, n, n);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) ASSERT_EQ(product[size_t(r * n + c)], r == c ? 1 : 0) << "n=" << n;
  }

  // The middle row is all zero, so no inverse exists. Failure here is 1, unlike the -1 of
  // `rsReconstruct`.
  std::vector<uint8_t> zeroRow = {1, 2, 3, 0, 0, 0, 4, 5, 7};
  testing::internal::CaptureStderr();
  EXPECT_EQ(rsInvertMatrix(zeroRow.data(), 3), 1);
  std::string err = testing::internal::GetCapturedStderr();
  // Any of the three messages will do, as the test does not fix the step at which the missing
  // pivot is noticed.
  EXPECT_TRUE(err == "singular matrix\n" || err == "singular matrix 2\n" || err == "XXX pivot not found!\n") << err;
}

TEST(ReedSolomon, SubMatrix) {
  std::vector<uint8_t> m = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 3 x 4
  // Takes rows 1 up to but not including 3, and the first two columns, from a matrix four columns
  // wide.
  EXPECT_EQ(rsSubMatrix(m.data(), 1, 3, 2, 4), (std::vector<uint8_t>{5, 6, 9, 10}));
}
