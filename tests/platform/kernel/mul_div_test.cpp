// MulDiv: rounding half away from zero, a 64-bit intermediate, -1 on zero divisor or overflow.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(MulDiv, RoundsAndRefuses) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {10, 1440, 96, 150},          // twips of a 10-pixel font
      {5, 1, 2, 3},                 // half rounds away from zero
      {-5, 1, 2, -3},
      {7, 2540, 96, 185},           // HIMETRIC of 7 pixels
      {-7, 2540, 96, -185},
      {100000, 100000, 100, 100000000},  // the product passes 32 bits
      {1, 1, 0, -1},                // no divisor
      {0x7FFFFFFF, 4, 1, -1},       // the result does not fit
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

}  // namespace
