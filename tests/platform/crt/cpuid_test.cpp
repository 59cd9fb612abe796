// __cpuid of the Windows toolchain's intrinsics.
#include <intrin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Cpuid, LeafZeroNamesTheVendorInEbxEdxEcx) {
#if defined(__x86_64__) || defined(__i386__)
  int info[4] = {-1, -1, -1, -1};
  __cpuid(info, 0);
  EXPECT_GE(info[0], 1) << "the highest standard leaf";
  char vendor[13] = {};
  // The vendor text lies in EBX, EDX, ECX in that order, while info holds EAX, EBX, ECX, EDX, so
  // index 3 is copied before index 2. The thirteenth byte stays zero and ends the string.
  std::memcpy(vendor, &info[1], 4);
  std::memcpy(vendor + 4, &info[3], 4);
  std::memcpy(vendor + 8, &info[2], 4);
  for (char c : std::string(vendor)) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << vendor;
  EXPECT_EQ(std::strlen(vendor), 12u) << vendor;
#else
  GTEST_SKIP() << "no CPUID instruction on this processor";
#endif
}

}  // namespace
