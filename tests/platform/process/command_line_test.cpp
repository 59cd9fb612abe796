#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    const char* line;
    Args args;
  } cases[] = {
      {"netsh.exe interface ipv6 add route", {"netsh.exe", "interface", "ipv6", "add", "route"}},
      {"  prog   a\tb  ", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" \"two words\"", {"C:\\Program Files\\x.exe", "two words"}},
      // The program name takes backslashes as they are, even before a quote.
      {"\"C:\\dir\\\" next", {"C:\\dir\\", "next"}},
      {"p a\\\\b", {"p", "a\\\\b"}},                  // backslashes not before a quote are literal
      {"p \"a\\\\\"", {"p", "a\\"}},                  // 2n backslashes and a quote: n and quoting
      {"p a\\\"b", {"p", "a\"b"}},                    // 2n+1: n and a literal quote
      {"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},  // a doubled quote inside quotes
      {"p \"\"", {"p", ""}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::splitCommandLine(c.line), c.args) << c.line;
  }
}

}  // namespace
