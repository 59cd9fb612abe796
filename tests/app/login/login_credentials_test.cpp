// The remembered sign-ins in the credential store.
#include <gtest/gtest.h>

#include <windows.h>

#include <wincred.h>

#include <filesystem>
#include <string>

#include <platform/credential_store.h>

#include "app/login_credentials.h"

namespace {

// Gives each test a credential store in a new temporary directory, so that no entry carries over
// from one test to the next. TearDown points the store away from the directory before deleting it.
class LoginCredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/harlune-credentials-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    platform::credentials::setStoreDirectory(folder_);
  }
  void TearDown() override {
    platform::credentials::setStoreDirectory(std::string());
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

TEST_F(LoginCredentialsTest, RoundTripKeepsEveryCharacter) {
  // Mixes Latin, Chinese, an emoji that needs a surrogate pair in UTF-16, and an invisible
  // right-to-left mark at the end that trimming could lose.
  const std::wstring password = L"p\u00e4ss \u5bc6\u7801 \U0001F512 \u200f";
  ASSERT_TRUE(writeLoginCredential(kEmailCredentialTarget, L"\u00e9l\u00e8ve@brimsel.test", password));
  std::wstring user;
  std::wstring read;
  ASSERT_TRUE(readLoginCredential(kEmailCredentialTarget, &user, &read));
  EXPECT_EQ(user, L"\u00e9l\u00e8ve@brimsel.test");
  EXPECT_EQ(read, password);
  // The other kind has its own entry.
  EXPECT_FALSE(readLoginCredential(kAccountCredentialTarget, &user, &read));
}

TEST_F(LoginCredentialsTest, StoredAsTheSystemKeepsIt) {
  ASSERT_TRUE(writeLoginCredential(kAccountCredentialTarget, L"100005", L"ab"));
  PCREDENTIALW credential = nullptr;
  // Reads through the system call with the target name spelled out, so a changed name or storage
  // format fails here even if the program's own write and read still agree.
  ASSERT_TRUE(CredReadW(L"Harlune_Account", CRED_TYPE_GENERIC, 0, &credential));
  EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  ASSERT_EQ(credential->CredentialBlobSize, 6u);  // two UTF-16 units and the terminating zero
  const unsigned char expected[] = {'a', 0, 'b', 0, 0, 0};
  // The length is passed explicitly because the blob contains zero bytes; without it the string
  // would end after 'a'.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(credential->CredentialBlob), 6),
            std::string(reinterpret_cast<const char*>(expected), 6));
  // CredReadW allocates the credential, and the caller has to free it.
  CredFree(credential);
}

TEST_F(LoginCredentialsTest, ALaterSaveOverwritesTheEntry) {
  ASSERT_TRUE(writeLoginCredential(kEmailCredentialTarget, L"ada@brimsel.test", L"first-pass"));
  // The second password is shorter than the first, so leftover characters of the old one would
  // show up in the comparison.
  ASSERT_TRUE(writeLoginCredential(kEmailCredentialTarget, L"ben@brimsel.test", L"second"));
  std::wstring user, password;
  ASSERT_TRUE(readLoginCredential(kEmailCredentialTarget, &user, &password));
  EXPECT_EQ(user, L"ben@brimsel.test");
  EXPECT_EQ(password, L"second");
}

TEST(LoginCredentialBlob, DamagedBlobsComeBackAsFarAsTheyMakeSense) {
  const unsigned char odd[] = {'x', 0, 'y'};  // odd size: the last byte is dropped
  EXPECT_EQ(fromUtf16Blob(odd, sizeof odd), L"x");
  const unsigned char unterminated[] = {'o', 0, 'k', 0};
  EXPECT_EQ(fromUtf16Blob(unterminated, sizeof unterminated), L"ok");
  // Decoding stops at the first zero unit, so the 'b' behind it is dropped.
  const unsigned char early[] = {'a', 0, 0, 0, 'b', 0};
  EXPECT_EQ(fromUtf16Blob(early, sizeof early), L"a");
  // In little-endian order the first two bytes form 0xD83D. That unit is left out, and decoding
  // goes on with 'z'.
  const unsigned char lone[] = {0x3d, 0xd8, 'z', 0};  // a high surrogate without its pair
  EXPECT_EQ(fromUtf16Blob(lone, sizeof lone), L"z");
  EXPECT_EQ(fromUtf16Blob(nullptr, 0), L"");
}

}  // namespace
