#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "test_threads.h"

namespace {

// The program's rand() is the Windows runtime's, not the C library's.
std::vector<int> draw(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(std::rand());
  return v;
}

std::vector<int> drawOnNewThread(int n) {
  std::vector<int> v;
  joinAll({startThread([&]() -> DWORD {
    v = draw(n);
    return 0;
  })});
  return v;
}

// The sequence of the Windows C runtime for an unseeded thread.
const std::vector<int> kFirstValues = {41, 18467, 6334, 26500, 19169};

TEST(CrtRand, FreshThreadStartsWithTheWindowsSequence) {
  EXPECT_EQ(kFirstValues, drawOnNewThread(5));
}

TEST(CrtRand, EachThreadHasItsOwnState) {
  draw(3);
  std::srand(12345);
  draw(7);
  EXPECT_EQ(kFirstValues, drawOnNewThread(5)) << "another thread's draws do not move this one";
  std::srand(1);
  EXPECT_EQ(kFirstValues, draw(5)) << "seed 1 is the starting state";
}

TEST(CrtRand, ValuesStayWithinFifteenBits) {
  std::srand(0xFFFFFFFFu);
  for (int v : draw(10000)) {
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

}  // namespace
