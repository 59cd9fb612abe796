/*
 * Covers the building of argument lists for external commands and the splitting of a command line
 * into words. arg_list_printf starts a list anew from a format, arg_list_printf_cat adds to it,
 * and both keep a null entry behind the last argument. The "%sc" term treats its string as a
 * command line, which links the two halves of the tests. Errors in the splitter show up as a count
 * of 0 and a line in the log, so these tests read the captured log too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_fixture.h"
#include "tunproxy/arg_list.h"
#include "tunproxy/split_command_line.h"

namespace {

std::vector<std::string> items(const arg_list& a) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < a.argc; ++i) out.push_back(a.argv[i]);
  // A list handed out as argv must end in a null pointer, which argc does not count. Checking it
  // here covers every test that uses this helper.
  EXPECT_EQ(a.argv[a.argc], nullptr);
  return out;
}

class ArgListTest : public LogFixture {
 protected:
  void TearDown() override {
    arg_list_reset(&a_);
    LogFixture::TearDown();
  }
  arg_list a_{};
};

TEST_F(ArgListTest, TheNetShellFormatsBuildTheseLists) {
  // Terms without a blank between them form one argument: "%s/%d" gives 2001:db8::/64, and "%s%sc"
  // joins directory and program with the backslashes kept.
  arg_list_printf(&a_, "%s%sc interface ipv6 add route %s/%d %s", "C:\\Windows", "\\system32\\netsh.exe",
                  "2001:db8::", 64, "tap0");
  arg_list_printf_cat(&a_, " %s", "fe80::8");
  arg_list_printf_cat(&a_, " store=active");
  EXPECT_EQ(items(a_), (std::vector<std::string>{"C:\\Windows\\system32\\netsh.exe", "interface", "ipv6", "add",
                                                 "route", "2001:db8::/64", "tap0", "fe80::8", "store=active"}));
  // The earlier arguments are gone after this call. A null string becomes an empty argument
  // instead of ending the list.
  arg_list_printf(&a_, "x %d %u %s", -5, 4000000000u, nullptr);
  EXPECT_EQ(items(a_), (std::vector<std::string>{"x", "-5", "4000000000", ""}));
  // On its own "%sc" splits the string into words: quotes hold "two three" together and the
  // backslash does the same for the blank in "four five".
  arg_list_printf(&a_, "%sc", "one 'two three' four\\ five");
  EXPECT_EQ(items(a_), (std::vector<std::string>{"one", "two three", "four five"}));
  // An empty command still gives one empty argument, not an empty list.
  arg_list_printf(&a_, "%sc", "");
  EXPECT_EQ(items(a_), (std::vector<std::string>{""}));
}

TEST_F(ArgListTest, AnUnknownTermIsDroppedWithAnAssertion) {
  arg_list_printf(&a_, "a %x b", 1);
  EXPECT_EQ(items(a_), (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(log_text().find("Assertion failed at tunproxy/arg_list.cpp:"), std::string::npos);
}

TEST_F(ArgListTest, TheArrayGrowsByPowersOfTwo) {
  for (int i = 0; i < 9; ++i) arg_list_push(&a_, std::to_string(i).c_str());
  EXPECT_EQ(a_.argc, 9u);
  // Nine arguments do not fit in 8, so the capacity is 16; a request for 40 below is rounded up to
  // 64.
  EXPECT_EQ(a_.capacity, 16u);
  arg_list_reserve(&a_, 40);
  EXPECT_EQ(a_.capacity, 64u);
  EXPECT_EQ(items(a_).back(), "8");
  mem_arena arena{};
  EXPECT_STREQ(arg_list_text(&a_, &arena), "0 1 2 3 4 5 6 7 8");
  arena_free(&arena);
}

TEST_F(ArgListTest, TheTextIsLoggedFromDebugLevelThree) {
  arg_list_printf(&a_, "netsh interface");
  arg_list_log(&a_);
  EXPECT_EQ(log_text(), "");
  set_debug_level(3);
  arg_list_log(&a_);
  EXPECT_NE(log_text().find("netsh interface tid:"), std::string::npos);
}

TEST_F(ArgListTest, SplitCommandLine) {
  // Single quotes keep a backslash as it is, while outside them \" gives a plain quote. A word
  // beginning with ';' or '#' starts a comment, but '#' inside a word is ordinary. The last line
  // has 17 words, of which the first 16 are returned without an error.
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"a b\tc", {"a", "b", "c"}},
      {"\"x y\" 'p \\q' r\\\"s", {"x y", "p \\q", "r\"s"}},
      {"one ;two", {"one"}},
      {"# all comment", {}},
      {"a#b", {"a#b"}},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                                                    "13", "14", "15", "16"}},
  };
  for (const Case& c : cases) {
    mem_arena arena{};
    char* words[SPLIT_MAX_PARAMS];
    const int n = split_command_line(c.line, words, SPLIT_MAX_PARAMS, &arena);
    // The array is not initialized, so just the first n entries may be read.
    EXPECT_EQ(std::vector<std::string>(words, words + n), c.words) << c.line;
    arena_free(&arena);
  }
}

TEST_F(ArgListTest, SplitCommandLineErrors) {
  set_debug_level(15);
  struct Case {
    std::string line;
    const char* message;
  } cases[] = {
      {"a 'open", "Options error: No closing single quotation (') in SCRIPT-ARGV:0"},
      {"a \"open", "Options error: No closing quotation (\") in SCRIPT-ARGV:0"},
      {"a b\\", "Options error: Residual parse state (1) in SCRIPT-ARGV:0"},
      {"a " + std::string(257, 'x'), "Options error: Parameter at SCRIPT-ARGV:0 is too long (256 chars max): xxx"},
  };
  for (const Case& c : cases) {
    mem_arena arena{};
    char* words[SPLIT_MAX_PARAMS];
    EXPECT_EQ(split_command_line(c.line.c_str(), words, SPLIT_MAX_PARAMS, &arena), 0) << c.line;
    EXPECT_NE(log_text().find(c.message), std::string::npos) << c.message;
    arena_free(&arena);
  }
  mem_arena arena{};
  char* words[SPLIT_MAX_PARAMS];
  // A doubtful backslash brings a warning, not an error, so the word still counts.
  EXPECT_EQ(split_command_line("c:\\dir", words, SPLIT_MAX_PARAMS, &arena), 1);
  EXPECT_NE(log_text().find("Options warning: Bad backslash ('\\') usage in SCRIPT-ARGV:0"), std::string::npos);
  arena_free(&arena);
}

}  // namespace
