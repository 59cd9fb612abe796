/*
 * Checks that CoCreateGuid gives 2000 distinct GUIDs with the version and variant bits of random
 * ones, and refuses null.
 */
#include <objbase.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string bytesOf(const GUID& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof g); }

TEST(CoCreateGuid, GuidsAreUniqueRandomVersionFour) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    GUID g;
    ASSERT_EQ(S_OK, CoCreateGuid(&g));
    EXPECT_EQ(0x4000, g.Data3 & 0xF000);
    // The variant is the top two bits alone, so 0x80 to 0xBF pass.
    EXPECT_EQ(0x80, g.Data4[0] & 0xC0);
    ASSERT_TRUE(seen.insert(bytesOf(g)).second);
  }
}

TEST(CoCreateGuid, NullIsAnInvalidArgument) { EXPECT_EQ(E_INVALIDARG, CoCreateGuid(nullptr)); }

}  // namespace
