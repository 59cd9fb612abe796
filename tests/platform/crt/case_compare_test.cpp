// The Windows runtime's case-insensitive comparisons.
#include <string.h>
#include <wchar.h>

#include <gtest/gtest.h>

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

TEST(CaseCompare, NarrowAndWideFoldAsciiLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    size_t count;  // for the counted forms
    int full;      // sign of the whole comparison
    int counted;   // sign of the comparison of the first `count` characters
  };
  const Case cases[] = {
      {"Width", "WIDTH", 5, 0, 0},
      {"abc", "abd", 2, -1, 0},
      {"abc", "ab", 3, 1, 1},
      {"", "", 4, 0, 0},
      {"PX", "px", 0, 0, 0},
      // '_' (0x5F) sorts after the letters once they are folded to lower case.
      {"a_", "aB", 2, -1, -1},
      {"[", "a", 1, -1, -1},
      {"\xc3\x89", "\xc3\xa9", 2, -1, -1},  // bytes past ASCII compare as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(sign(_stricmp(c.a, c.b)), c.full);
    EXPECT_EQ(sign(_strnicmp(c.a, c.b, c.count)), c.counted);
    const std::wstring wa(c.a, c.a + strlen(c.a)), wb(c.b, c.b + strlen(c.b));
    EXPECT_EQ(sign(_wcsicmp(wa.c_str(), wb.c_str())), c.full);
    EXPECT_EQ(sign(_wcsnicmp(wa.c_str(), wb.c_str(), c.count)), c.counted);
  }
  EXPECT_NE(_wcsicmp(L"\u00c9", L"\u00e9"), 0) << "only ASCII letters fold";
}

}  // namespace
