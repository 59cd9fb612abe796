/*
 * Exercises the Windows credential calls against a store kept in a file, in a scratch folder made
 * anew for each test. The fixture hides the session bus and then names a store folder that does
 * not exist yet, so a first successful write has to make the folders too. Tests go in through the
 * Windows calls and check both what those hand back and what lies on disk under `dir_`. Setting
 * the store directory again, even to the same path, plays the part of a restart. The later tests
 * plant links around the store or change the environment, and two of them need root.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wincred.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/credential_store.h"

namespace {

// UTF-16LE bytes of a text with its terminating zero, as the program stores passwords.
std::vector<BYTE> utf16Blob(const std::u16string& text) {
  // Low byte first: u'ä' (0x00E4) gives E4 00, and U+1F511 arrives as the pair D83D DD11 and gives
  // 3D D8 11 DD. A text of n code units makes 2n + 2 bytes, so the empty text still makes two.
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

class CredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file store as a session without a keyring has it (the keyring has its own test).
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Removing the address alone is not enough: D-Bus clients may fall back to a socket named
    // `bus` in the runtime folder.
    unsetenv("XDG_RUNTIME_DIR");
    // mkdtemp writes the chosen name over the six X, so this has to be a writable array.
    char pattern[] = "/tmp/harlune-cred-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Neither `nested` nor `credentials` is made here. The store makes both itself, which is what
    // lets a test check the mode it gives its folder.
    dir_ = root_ + "/nested/credentials";
    platform::credentials::setStoreDirectory(dir_);
  }
  void TearDown() override {
    // The directory setting outlives the fixture object, so it is taken off the scratch folder
    // before that is removed.
    platform::credentials::setStoreDirectory("");
    std::system(("rm -rf " + root_).c_str());
  }

  // The structure's pointers are not const, hence the casts. Persistence defaults to the kind that
  // reaches the file; the session test passes the other.
  static BOOL write(const wchar_t* target, const wchar_t* user, const std::vector<BYTE>& blob,
                    DWORD persist = CRED_PERSIST_LOCAL_MACHINE) {
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = const_cast<LPWSTR>(target);
    cred.UserName = const_cast<LPWSTR>(user);
    cred.CredentialBlobSize = static_cast<DWORD>(blob.size());
    cred.CredentialBlob = const_cast<LPBYTE>(blob.data());
    cred.Persist = persist;
    return CredWriteW(&cred, 0);
  }

  std::string root_;
  std::string dir_;
};

// Round trip with characters outside ASCII in both the user name and the blob. One CredFree
// releases the structure with its strings and blob, so nothing reached through `cred` may be used
// after it.
TEST_F(CredentialsTest, WrittenCredentialReadsBackWithItsBlobAndUserInOneFreeableBlock) {
  const std::vector<BYTE> blob = utf16Blob(u"pässwörd\U0001F511");
  ASSERT_TRUE(write(L"Harlune_Email", L"ädä@brimsel.test", blob));

  PCREDENTIALW cred = nullptr;
  ASSERT_TRUE(CredReadW(L"Harlune_Email", CRED_TYPE_GENERIC, 0, &cred));
  ASSERT_NE(cred, nullptr);
  EXPECT_EQ(cred->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(cred->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  EXPECT_STREQ(cred->TargetName, L"Harlune_Email");
  EXPECT_STREQ(cred->UserName, L"ädä@brimsel.test");
  ASSERT_EQ(cred->CredentialBlobSize, blob.size());
  // The blob is counted, not terminated, and UTF-16 text has zero bytes inside it, so it is
  // compared as a range of bytes.
  EXPECT_EQ(std::vector<BYTE>(cred->CredentialBlob, cred->CredentialBlob + cred->CredentialBlobSize), blob);
  // The high half of a FILETIME grows by one about every 429 seconds (2^32 steps of 100 ns) since
  // 1601, so any present time has it non-zero, while a field left unset does not.
  EXPECT_NE(cred->LastWritten.dwHighDateTime, 0u);
  CredFree(cred);

  // Another process of the user (a fresh start of the program) finds it in the file.
  platform::credentials::setStoreDirectory(dir_);
  ASSERT_TRUE(CredReadW(L"harlune_email", CRED_TYPE_GENERIC, 0, &cred)) << "target names ignore case";
  EXPECT_STREQ(cred->UserName, L"ädä@brimsel.test");
  CredFree(cred);
}

TEST_F(CredentialsTest, StoreIsReadableByItsOwnerOnly) {
  ASSERT_TRUE(write(L"Harlune_Account", L"100005", utf16Blob(u"Uid-Only-5")));
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/store").c_str(), &st), 0);
  // st_mode carries the file type as well; the mask keeps the permission bits. The folder needs
  // 0700 rather than 0600, as entering it takes the execute bit.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CredentialsTest, RewriteReplacesAndDeleteRemoves) {
  ASSERT_TRUE(write(L"Harlune_Email", L"old@brimsel.test", utf16Blob(u"old")));
  ASSERT_TRUE(write(L"Harlune_Account", L"100005", utf16Blob(u"acct")));
  // The same target in other letters must replace the first entry, not add a second. The read
  // below asks with the old spelling and gets the newest one back.
  ASSERT_TRUE(write(L"HARLUNE_EMAIL", L"new@brimsel.test", utf16Blob(u"new")));

  PCREDENTIALW cred = nullptr;
  ASSERT_TRUE(CredReadW(L"Harlune_Email", CRED_TYPE_GENERIC, 0, &cred));
  EXPECT_STREQ(cred->UserName, L"new@brimsel.test");
  EXPECT_STREQ(cred->TargetName, L"HARLUNE_EMAIL");
  CredFree(cred);

  ASSERT_TRUE(CredDeleteW(L"Harlune_Email", CRED_TYPE_GENERIC, 0));
  // Had the rewrite left two entries, the single delete above would leave one to be found here.
  EXPECT_FALSE(CredReadW(L"Harlune_Email", CRED_TYPE_GENERIC, 0, &cred));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_FALSE(CredDeleteW(L"Harlune_Email", CRED_TYPE_GENERIC, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  ASSERT_TRUE(CredReadW(L"Harlune_Account", CRED_TYPE_GENERIC, 0, &cred)) << "the other entry stays";
  CredFree(cred);
}

TEST_F(CredentialsTest, PreserveBlobKeepsTheStoredSecret) {
  ASSERT_TRUE(write(L"Harlune_Email", L"a@brimsel.test", utf16Blob(u"secret")));
  CREDENTIALW cred{};
  cred.Type = CRED_TYPE_GENERIC;
  cred.TargetName = const_cast<LPWSTR>(L"Harlune_Email");
  cred.UserName = const_cast<LPWSTR>(L"b@brimsel.test");
  cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
  // `cred` has a null blob of size 0, so the secret read back below can come only from the earlier
  // entry.
  ASSERT_TRUE(CredWriteW(&cred, CRED_PRESERVE_CREDENTIAL_BLOB));
  PCREDENTIALW read = nullptr;
  ASSERT_TRUE(CredReadW(L"Harlune_Email", CRED_TYPE_GENERIC, 0, &read));
  EXPECT_STREQ(read->UserName, L"b@brimsel.test");
  EXPECT_EQ(std::vector<BYTE>(read->CredentialBlob, read->CredentialBlob + read->CredentialBlobSize),
            utf16Blob(u"secret"));
  CredFree(read);

  // Keeping a blob needs one to keep: for a target never written the call fails instead of storing
  // an entry without a secret.
  cred.TargetName = const_cast<LPWSTR>(L"Nothing_Here");
  EXPECT_FALSE(CredWriteW(&cred, CRED_PRESERVE_CREDENTIAL_BLOB));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
}

TEST_F(CredentialsTest, SessionCredentialIsNotWrittenToTheFile) {
  ASSERT_TRUE(write(L"Harlune_Email", L"s@brimsel.test", utf16Blob(u"x"), CRED_PERSIST_SESSION));
  PCREDENTIALW cred = nullptr;
  ASSERT_TRUE(CredReadW(L"Harlune_Email", CRED_TYPE_GENERIC, 0, &cred));
  CredFree(cred);
  platform::credentials::setStoreDirectory(dir_);  // a new logon session
  EXPECT_FALSE(CredReadW(L"Harlune_Email", CRED_TYPE_GENERIC, 0, &cred));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
}

// Each row copies one structure and then spoils a single field, or the flags, so the expected code
// can be put down to that change.
TEST_F(CredentialsTest, BadArgumentsAreRefusedWithTheirCodes) {
  CREDENTIALW cred{};
  cred.Type = CRED_TYPE_GENERIC;
  cred.TargetName = const_cast<LPWSTR>(L"T");
  cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
  // One byte past the limit. The row holds only a pointer into this vector, so it must live until
  // the loop is done.
  std::vector<BYTE> big(CRED_MAX_CREDENTIAL_BLOB_SIZE + 1);

  struct Case {
    const char* what;
    CREDENTIALW cred;
    DWORD flags;
    DWORD error;
  };
  std::vector<Case> cases;
  cases.push_back({"no target", cred, 0, ERROR_INVALID_PARAMETER});
  // back() is the row just pushed; editing it leaves `cred` unspoiled for the rows after it.
  cases.back().cred.TargetName = nullptr;
  cases.push_back({"empty target", cred, 0, ERROR_INVALID_PARAMETER});
  cases.back().cred.TargetName = const_cast<LPWSTR>(L"");
  cases.push_back({"persist 0", cred, 0, ERROR_INVALID_PARAMETER});
  cases.back().cred.Persist = 0;
  cases.push_back({"blob too large", cred, 0, ERROR_INVALID_PARAMETER});
  cases.back().cred.CredentialBlobSize = static_cast<DWORD>(big.size());
  cases.back().cred.CredentialBlob = big.data();
  cases.push_back({"unknown flag", cred, 0x100, ERROR_INVALID_FLAGS});
  cases.push_back({"type 0", cred, 0, ERROR_INVALID_PARAMETER});
  cases.back().cred.Type = 0;
  cases.push_back({"domain type", cred, 0, ERROR_NOT_SUPPORTED});
  cases.back().cred.Type = CRED_TYPE_DOMAIN_PASSWORD;
  for (Case& c : cases) {
    // Five of the seven rows expect the same code, so one left over from the row before could
    // otherwise pass for this row's.
    SetLastError(0);
    EXPECT_FALSE(CredWriteW(&c.cred, c.flags)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_FALSE(CredWriteW(nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  PCREDENTIALW out = nullptr;
  // The 1 is the flags argument, which CredReadW reserves and wants as zero.
  EXPECT_FALSE(CredReadW(L"T", CRED_TYPE_GENERIC, 1, &out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_FALSE(CredReadW(nullptr, CRED_TYPE_GENERIC, 0, &out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Freeing null must do nothing; getting past this line is the check.
  CredFree(nullptr);
}

TEST_F(CredentialsTest, DamagedStoreIsStartedAnewNotFatal) {
  ASSERT_TRUE(write(L"Harlune_Email", L"a@brimsel.test", utf16Blob(u"x")));
  {
    // The inner braces close the stream, so the damage is on disk before the store is read again.
    std::ofstream damage(dir_ + "/store", std::ios::binary | std::ios::trunc);
    damage << "HLCRED1\n\xff\xff";
  }
  PCREDENTIALW cred = nullptr;
  // The store directory is not set again in between, so the read has to take notice of the changed
  // file and not answer from what it held before.
  EXPECT_FALSE(CredReadW(L"Harlune_Email", CRED_TYPE_GENERIC, 0, &cred));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  ASSERT_TRUE(write(L"Harlune_Account", L"1", utf16Blob(u"y")));
  ASSERT_TRUE(CredReadW(L"Harlune_Account", CRED_TYPE_GENERIC, 0, &cred));
  CredFree(cred);
}

}  // namespace

// Links planted where the store writes (by another program of the user, or one that runs as
// the user): none is followed, nothing outside the store's folder is written, the store is
// saved and reads back, and the link is reported.
TEST_F(CredentialsTest, PlantedLinksAreNotFollowedAndAreReported) {
  // Both places lie outside the store's folder: a file whose text must not change and a folder
  // that must stay empty.
  const std::string victim = root_ + "/victim";
  const std::string elsewhere = root_ + "/elsewhere";
  struct Case {
    const char* what;
    std::string link;    // the name planted
    std::string target;  // where it points
  } cases[] = {
      {"store.new", dir_ + "/store.new", victim},
      {"the store itself", dir_ + "/store", victim},
      {"the store folder", dir_, elsewhere},
  };
  for (const Case& c : cases) {
    // rm -rf removes a link itself and not what it points to, so `elsewhere` is named as well.
    // Only the parent of the store folder is made again, which leaves the folder's own name free
    // for the third case.
    std::system(("rm -rf " + dir_ + " " + elsewhere + " && mkdir -p " + root_ + "/nested " + elsewhere).c_str());
    std::ofstream(victim) << "untouched";
    // In the third case the link takes the folder's name, so no folder may be there; the first two
    // need a real one to hold the link.
    if (c.link != dir_) ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0) << c.what;
    ASSERT_EQ(symlink(c.target.c_str(), c.link.c_str()), 0) << c.what;

    testing::internal::CaptureStderr();
    const BOOL written = write(L"Harlune_Email", L"user@example.com", utf16Blob(u"Secret-1"));
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(written) << c.what << ": " << GetLastError();
    EXPECT_NE(log.find("[credentials]"), std::string::npos) << c.what << ": nothing reported";

    std::ifstream in(victim);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "untouched") << c.what;
    // ls -A also lists names that begin with a dot but leaves out . and .., so empty output means
    // nothing at all was made there.
    EXPECT_EQ(std::system(("test -z \"$(ls -A " + elsewhere + ")\"").c_str()), 0) << c.what << ": written elsewhere";
    struct stat st {};
    // lstat, because stat would follow a link left at `store` and report the regular file `victim`
    // behind it as a pass.
    ASSERT_EQ(lstat((dir_ + "/store").c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
    PCREDENTIALW read = nullptr;
    ASSERT_TRUE(CredReadW(L"Harlune_Email", CRED_TYPE_GENERIC, 0, &read)) << c.what;
    EXPECT_EQ(read->CredentialBlobSize, utf16Blob(u"Secret-1").size()) << c.what;
    CredFree(read);
  }
}

// The folders above the store are entered one at a time: a link another user planted there (their
// ~/.local pointing at a folder of root's, with their HOME kept) is not followed and nothing is
// made where it points; root's own link in a folder only root can change is followed.
TEST_F(CredentialsTest, LinksOfOtherUsersAboveTheStoreAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
  constexpr uid_t kOther = 65534;
  const std::string theirs = root_ + "/home";
  const std::string target = root_ + "/etc";
  ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
  ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  // `folderOwner` owns the folder the link lies in, `linkOwner` the link itself. Only root for
  // both is followed: in the second row the link is root's, but the folder's owner could replace
  // it.
  struct Case {
    const char* what;
    uid_t linkOwner;
    uid_t folderOwner;
    bool followed;
  } cases[] = {
      {"another user's link in their folder", kOther, kOther, false},
      {"root's link in another user's folder", 0, kOther, false},
      {"root's link in root's folder", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the link's target and removes the last row's link, so `made` below speaks for this
    // row alone.
    std::system(("rm -rf " + target + "/* " + theirs + "/.local").c_str());
    ASSERT_EQ(chown(theirs.c_str(), c.folderOwner, c.folderOwner), 0);
    const std::string link = theirs + "/.local";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // lchown changes the link's own owner; chown would follow it and change `etc` instead.
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    platform::credentials::setStoreDirectory(link + "/share/harlune/credentials");

    testing::internal::CaptureStderr();
    const BOOL written = write(L"Harlune_Email", L"user@example.com", utf16Blob(u"Secret-1"));
    const std::string log = testing::internal::GetCapturedStderr();
    struct stat st {};
    // `share` is the first folder to be made past the link, so a refusal that came too late would
    // still show here.
    const bool made = lstat((target + "/share").c_str(), &st) == 0;
    if (c.followed) {
      EXPECT_TRUE(written) << GetLastError();
      EXPECT_EQ(lstat((target + "/share/harlune/credentials/store").c_str(), &st), 0);
    } else {
      EXPECT_FALSE(written);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
      EXPECT_FALSE(made) << "a folder was made where the link points";
      EXPECT_NE(log.find("is not followed"), std::string::npos) << log;
    }
  }
}

// As root, the store lies under root's home from the account database, whatever HOME and
// XDG_DATA_HOME (kept from the user who started the program) say.
TEST_F(CredentialsTest, RootsStoreIsUnderItsAccountsHomeNotTheEnvironments) {
  if (geteuid() != 0) GTEST_SKIP() << "root's own default";
  // Undoes SetUp's choice, so the default has to be worked out. The test only asks for the path
  // and writes no credential there.
  platform::credentials::setStoreDirectory("");
  // Copied before setenv runs, as pointers from getenv may not hold after it. `data` later serves
  // only to tell whether the variable was set.
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  const char* data = getenv("XDG_DATA_HOME");
  const std::string dataBefore = data ? data : "";
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_DATA_HOME", "/home/someone/.local/share", 1);
  const std::string chosen = platform::credentials::storeDirectory();
  // Put back before the first assertion: a failed ASSERT returns at once and would leave the
  // invented paths to later tests.
  setenv("HOME", home.c_str(), 1);
  if (data) setenv("XDG_DATA_HOME", dataBefore.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  const struct passwd* account = getpwuid(0);
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(chosen, std::string(account->pw_dir) + "/.local/share/harlune/credentials");
}
