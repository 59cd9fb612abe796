// What the login window lets through to the service, as the user would type it.
#include <gtest/gtest.h>

#include <string>

#include "app/login_validation.h"

namespace {

struct EmailCase {
  const char* email;
  bool valid;
};

TEST(LoginValidation, EmailAddresses) {
  const EmailCase cases[] = {
      {"ada@brimsel.test", true},
      {"a.b_c%d+e-f@mail.example.co", true},
      {"x@a.bc", true},
      {"x@sub.domain.example.org", true},
      {"x@a-b.io", true},
      {"x@a.b", false},          // one letter after the last dot
      {"x@a.b1", false},         // a digit in the top-level part
      {"x@a.1com", false},
      {"x@.com", false},         // nothing between the at sign and the last dot
      {"x@..com", true},         // ... where a dot is enough
      {"x@com", false},          // no dot
      {"@brimsel.test", false},  // nothing before the at sign
      {"ada@", false},
      {"ada brimsel.test", false},
      {"ada @brimsel.test", false},
      {"ada@brim sel.test", false},
      {"ada@brimsel.test ", false},
      {"ada@@brimsel.test", false},
      {"ada@x@brimsel.test", false},
      {"ad\xc3\xa9@brimsel.test", false},  // non-ASCII
      {"ada@brimsel.te\xe2\x80\x8f", false},  // a right-to-left mark at the end
      {"ada\r\n@brimsel.test", false},
      {"", false},
  };
  for (const EmailCase& c : cases) EXPECT_EQ(isValidLoginEmail(c.email), c.valid) << c.email;
}

TEST(LoginValidation, VeryLongInputIsCheckedWithoutTrouble) {
  const std::string local(1 << 20, 'a');
  EXPECT_TRUE(isValidLoginEmail(local + "@" + std::string(1 << 20, 'b') + ".test"));
  EXPECT_FALSE(isValidLoginEmail(local + "@" + std::string(1 << 20, '.') + "x"));
  EXPECT_TRUE(isValidAccountId(std::string(1 << 20, '7')));
}

TEST(LoginValidation, Passwords) {
  EXPECT_FALSE(isValidLoginPassword(""));
  EXPECT_FALSE(isValidLoginPassword("12345"));
  EXPECT_TRUE(isValidLoginPassword("123456"));
  EXPECT_TRUE(isValidLoginPassword("\xe5\xaf\x86\xe7\xa0\x81"));  // two Chinese characters: six bytes
  EXPECT_FALSE(isValidLoginPassword("\xe5\xaf\x86"));
}

TEST(LoginValidation, AccountIds) {
  const struct {
    const char* id;
    bool valid;
  } cases[] = {
      {"abc", false}, {"abcd", true}, {"1234", true}, {"100005", true}, {"ab_cd", false},
      {"ab cd", false}, {"abc\xc3\xa9", false}, {"12\t34", false}, {"", false}, {"-1234", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidAccountId(c.id), c.valid) << c.id;
}

TEST(LoginValidation, TheMessageNamesTheFirstBadField) {
  EXPECT_STREQ(emailLoginInputError("bad", "12345"), L"error_invalid_email");
  EXPECT_STREQ(emailLoginInputError("ada@brimsel.test", "12345"), L"error_invalid_password");
  EXPECT_EQ(emailLoginInputError("ada@brimsel.test", "123456"), nullptr);
  EXPECT_STREQ(accountLoginInputError("abc", "12345"), L"error_invalid_account");
  EXPECT_STREQ(accountLoginInputError("100005", ""), L"error_invalid_password");
  EXPECT_EQ(accountLoginInputError("100005", "Uid-Only-5"), nullptr);
}

}  // namespace
