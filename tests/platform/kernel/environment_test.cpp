/*
 * Tests the Windows environment calls against the process's own POSIX environment. Values go in
 * with setenv or SetEnvironmentVariable and are read back through the other side, so both views
 * must agree on names, values and lengths. The tests share that one environment, and the fixture
 * clears their variables after each test.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Each test works on variables of its own and removes them again.
class EnvironmentTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // unsetenv matches case exactly, so both spellings are listed. The mixed-case one is removed
    // by its own test through a null value.
    for (const char* name : {"HARLUNE_ENV_TEST", "harlune_env_test", "HARLUNE_ENV_EMPTY", "HARLUNE_ENV_WIDE"}) {
      unsetenv(name);
    }
  }
};

// A successful read returns the length without the terminator, a short buffer yields the size with
// it. For the 10 characters of C:\Windows that is 10 against 11, so 11 bytes are the smallest
// buffer that works.
TEST_F(EnvironmentTest, ValueLengthAndTheSizeASmallBufferNeeds) {
  setenv("HARLUNE_ENV_TEST", "C:\\Windows", 1);
  char buffer[16];
  EXPECT_EQ(GetEnvironmentVariableA("HARLUNE_ENV_TEST", buffer, sizeof(buffer)), 10u);
  EXPECT_STREQ(buffer, "C:\\Windows");

  // One short of the terminator: the size needed, and the buffer untouched.
  char small[10] = "untouched";
  EXPECT_EQ(GetEnvironmentVariableA("HARLUNE_ENV_TEST", small, sizeof(small)), 11u);
  EXPECT_STREQ(small, "untouched");
  EXPECT_EQ(GetEnvironmentVariableA("HARLUNE_ENV_TEST", nullptr, 0), 11u);
  char exact[11];
  EXPECT_EQ(GetEnvironmentVariableA("HARLUNE_ENV_TEST", exact, sizeof(exact)), 10u);
  EXPECT_STREQ(exact, "C:\\Windows");
}

TEST_F(EnvironmentTest, MissingAndEmptyAreToldApartByTheLastError) {
  char buffer[8] = "x";
  // Cleared first, so the code checked below must come from the call itself.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetEnvironmentVariableA("HARLUNE_ENV_TEST", buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  // Reading under an empty name or one with an equals sign counts as not found, whereas setting
  // under such a name is an invalid parameter.
  for (const char* bad : {"", "HARLUNE=ENV"}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetEnvironmentVariableA(bad, buffer, sizeof(buffer)), 0u) << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND)) << bad;
  }

  setenv("HARLUNE_ENV_EMPTY", "", 1);
  // Preset to the failure code: both cases return 0, so a successful read of an empty value has to
  // reset the last error. The buffer, still holding x, must become an empty string.
  SetLastError(ERROR_ENVVAR_NOT_FOUND);
  EXPECT_EQ(GetEnvironmentVariableA("HARLUNE_ENV_EMPTY", buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_STREQ(buffer, "");
}

TEST_F(EnvironmentTest, NamesMatchWithoutRegardToCase) {
  setenv("harlune_env_test", "lower", 1);
  char buffer[16];
  EXPECT_EQ(GetEnvironmentVariableA("HARLUNE_ENV_TEST", buffer, sizeof(buffer)), 5u);
  EXPECT_STREQ(buffer, "lower");

  // Setting under another spelling replaces the variable instead of adding a second one.
  ASSERT_TRUE(SetEnvironmentVariableA("Harlune_Env_Test", "mixed"));
  // getenv is case-sensitive, so null here shows that the old spelling is gone and not merely
  // hidden by the new one.
  EXPECT_EQ(getenv("harlune_env_test"), nullptr);
  EXPECT_EQ(GetEnvironmentVariableA("HARLUNE_ENV_TEST", buffer, sizeof(buffer)), 5u);
  EXPECT_STREQ(buffer, "mixed");

  // A null value deletes the variable, again whatever the case of the name.
  ASSERT_TRUE(SetEnvironmentVariableA("HARLUNE_ENV_TEST", nullptr));
  EXPECT_EQ(GetEnvironmentVariableA("harlune_env_test", buffer, sizeof(buffer)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

TEST_F(EnvironmentTest, SetReachesTheProcessEnvironmentAndRefusesBadNames) {
  ASSERT_TRUE(SetEnvironmentVariableA("HARLUNE_ENV_TEST", "value"));
  ASSERT_NE(getenv("HARLUNE_ENV_TEST"), nullptr);
  EXPECT_STREQ(getenv("HARLUNE_ENV_TEST"), "value");
  for (const char* bad : {"", "A=B"}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetEnvironmentVariableA(bad, "x")) << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_FALSE(SetEnvironmentVariableA(nullptr, "x"));
  EXPECT_FALSE(SetEnvironmentVariableW(nullptr, L"x"));
}

// Wide calls count wide characters, in and out.
TEST_F(EnvironmentTest, WideCallsConvertAndCountCharacters) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"HARLUNE_ENV_WIDE", L"Gr\u00fc\u00dfe \u4e16\U0001F600"));
  // The environment holds UTF-8. The literal is split after \x9f because the following e would
  // otherwise be read as another hex digit.
  EXPECT_STREQ(getenv("HARLUNE_ENV_WIDE"), "Gr\xc3\xbc\xc3\x9f" "e \xe4\xb8\x96\xf0\x9f\x98\x80");
  wchar_t buffer[16];
  // Eight wide characters: five letters, a space, the ideograph and the emoji, which counts as one
  // because wchar_t is 32 bits wide here. A buffer of 8 lacks room for the terminator, hence 9
  // below.
  EXPECT_EQ(GetEnvironmentVariableW(L"harlune_env_wide", buffer, 16), 8u);
  EXPECT_EQ(std::wstring(buffer), L"Gr\u00fc\u00dfe \u4e16\U0001F600");
  EXPECT_EQ(GetEnvironmentVariableW(L"HARLUNE_ENV_WIDE", buffer, 8), 9u);

  // Bytes that are not UTF-8 each read as a replacement character.
  setenv("HARLUNE_ENV_WIDE", "a\xff\xc3(b\xe4\xb8", 1);
  // Seven bytes give seven characters: ff, the c3 cut off by the bracket, and both bytes of the
  // unfinished e4 b8 sequence are each replaced singly.
  EXPECT_EQ(GetEnvironmentVariableW(L"HARLUNE_ENV_WIDE", buffer, 16), 7u);
  EXPECT_EQ(std::wstring(buffer), L"a\uFFFD\uFFFD(b\uFFFD\uFFFD");
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetEnvironmentVariableW(L"HARLUNE_ENV_MISSING", buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

// Programs read these without setting them, as every Windows process may.
TEST_F(EnvironmentTest, WindowsVariablesAreAlwaysThere) {
  const char* expected[][2] = {{"SystemRoot", "C:\\Windows"}, {"windir", "C:\\Windows"}, {"SystemDrive", "C:"}};
  for (const auto& variable : expected) {
    char value[64] = "";
    EXPECT_EQ(GetEnvironmentVariableA(variable[0], value, sizeof(value)), strlen(variable[1])) << variable[0];
    EXPECT_STREQ(value, variable[1]);
  }
  char value[64] = "";
  EXPECT_GT(GetEnvironmentVariableA("SYSTEMROOT", value, sizeof(value)), 0u);
  EXPECT_STREQ(getenv("SystemRoot"), "C:\\Windows") << "child processes inherit it";
}

}  // namespace
