/*
 * Runs a table of comma-separated texts through the splitter, comparing each result with the
 * expected pieces.
 */
#include "kivnet/split_string.h"

#include <gtest/gtest.h>

TEST(SplitString, SkipsEmptyPiecesAndAppends) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  // The explicit lengths keep the zero byte inside the text; a bare literal would end there.
  const Case cases[] = {
      {",a,,b,", {"a", "b"}}, {"", {}}, {"a", {"a"}}, {",,,", {}}, {"ab,cd", {"ab", "cd"}},
      {std::string("x\0y,z", 5), {std::string("x\0y", 3), "z"}},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so a call that cleared the vector would fail.
    std::vector<std::string> out{"kept"};
    kiv::splitString(c.text, ',', out);
    std::vector<std::string> expect{"kept"};
    expect.insert(expect.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(out, expect) << c.text;
  }
}
