/*
 * Compares the GF(256) tables and the multiply kernels with a separate reference multiplication.
 * The table test runs once; the parameterised tests run once per kernel, with the fixture building
 * the tables and selecting the kernel before the body calls the library. That selection is state
 * shared by the whole program, so the fixture puts the best kernel back after each test.
 */
#include "kivnet/gf256_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gf256_reference.h"
#include "kivnet/reed_solomon.h"

using kiv::gf256::Kernel;

namespace {

class Gf256Kernels : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    kiv::rsInitTables();
    // useKernel returns false for a kernel this processor lacks. Skipping here keeps the test body
    // from running, so the result says nothing about that kernel.
    if (!kiv::gf256::useKernel(GetParam())) GTEST_SKIP() << "this processor cannot run the kernel";
  }
  void TearDown() override { kiv::gf256::useKernel(kiv::gf256::bestKernel()); }
};

}  // namespace

TEST(Gf256Tables, AgreeWithTheFieldDefinition) {
  kiv::rsInitTables();
  const auto& t = kiv::gf256::tables;
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) ASSERT_EQ(t.mul[a][b], gf256ref::mul(uint8_t(a), uint8_t(b))) << a << "*" << b;
  EXPECT_EQ(t.exp[8], 0x1D);
  // Zero has no logarithm and no inverse, so both entries are markers. 255 lies outside the real
  // logarithms, which run from 0 to 254.
  EXPECT_EQ(t.log[0], 255);
  EXPECT_EQ(t.inv[0], 0);
  // The powers repeat after 255 entries, so a sum of two logarithms, at most 254 + 254 = 508, can
  // index the table without a modulo.
  for (int i = 0; i < 255; ++i) EXPECT_EQ(t.exp[i + 255], t.exp[i]);
  for (int x = 1; x < 256; ++x) EXPECT_EQ(t.mul[x][t.inv[x]], 1) << x;
}

TEST_P(Gf256Kernels, AddMulMatchesTheReferenceForEveryFactor) {
  // Lengths around the 16- and 32-byte steps; every source byte value occurs.
  std::vector<uint8_t> source(300);
  // 7 is odd, so the first 256 entries take each byte value once; only the length of 300 reaches
  // them all.
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + 3);
  for (size_t length : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(33), size_t(300)}) {
    for (int c = 0; c < 256; ++c) {
      // The non-zero fill tells adding from overwriting: for c = 0 the bytes must stay 0x5A.
      std::vector<uint8_t> dest(length, 0x5A);
      kiv::rsAddMul(dest.data(), source.data(), uint8_t(c), length);
      for (size_t i = 0; i < length; ++i)
        ASSERT_EQ(dest[i], uint8_t(0x5A ^ gf256ref::mul(uint8_t(c), source[i]))) << "c=" << c << " i=" << i;
    }
  }
}

TEST_P(Gf256Kernels, CodeShardsMatchesTheReference) {
  std::mt19937 rng(11);
  for (auto [inputs, outputs] : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {7, 3}, {10, 5}, {10, 9}}) {
    for (size_t size : {size_t(1), size_t(31), size_t(32), size_t(95), size_t(1400)}) {
      std::vector<std::vector<uint8_t>> in(static_cast<size_t>(inputs), std::vector<uint8_t>(size));
      // The expected sum leaves 0xCC out, so the call must overwrite the outputs, not add to them.
      std::vector<std::vector<uint8_t>> out(static_cast<size_t>(outputs), std::vector<uint8_t>(size, 0xCC));
      std::vector<uint8_t> rows(size_t(inputs * outputs));
      for (auto& block : in)
        for (uint8_t& b : block) b = uint8_t(rng());
      for (uint8_t& r : rows) r = uint8_t(rng());
      rows[0] = 0;  // a zero coefficient on the first input still sets the output
      std::vector<const uint8_t*> inPtrs;
      std::vector<uint8_t*> outPtrs;
      for (auto& block : in) inPtrs.push_back(block.data());
      for (auto& block : out) outPtrs.push_back(block.data());
      kiv::rsCodeShards(rows.data(), inPtrs.data(), outPtrs.data(), inputs, outputs, size);
      for (int j = 0; j < outputs; ++j)
        for (size_t i = 0; i < size; ++i) {
          uint8_t sum = 0;
          // Coefficients lie row by row, one row per output: with 3 inputs, output 1 uses rows[3]
          // to rows[5].
          for (int c = 0; c < inputs; ++c) sum ^= gf256ref::mul(rows[size_t(j * inputs + c)], in[size_t(c)][i]);
          ASSERT_EQ(out[size_t(j)][i], sum) << inputs << "x" << outputs << " size " << size << " out " << j;
        }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachKernel, Gf256Kernels,
                         testing::Values(Kernel::Scalar, Kernel::Ssse3, Kernel::Avx2, Kernel::Gfni),
                         [](const testing::TestParamInfo<Kernel>& info) {
                           switch (info.param) {
                             case Kernel::Scalar:
                               return "Scalar";
                             case Kernel::Ssse3:
                               return "Ssse3";
                             case Kernel::Avx2:
                               return "Avx2";
                             case Kernel::Gfni:
                               return "Gfni";
                           }
                           return "Unknown";
                         });
