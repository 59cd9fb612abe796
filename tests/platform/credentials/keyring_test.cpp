// Remembered passwords in the desktop keyring: a private session bus with Debian's keyring
// daemon, unlocked with a known password, stands in for the user's desktop session.
#include <malloc.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wincred.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "keyring.h"
#include "platform/credential_store.h"

// POSIX leaves this declaration to the program. Both daemons are spawned with it, so they see the
// variables start() has set by then.
extern char** environ;

// Freed memory is looked through for a password while a test watches: a copy freed unwiped
// is found there.
namespace {
// Atomic because other threads may free memory during a watch. The pattern and its length are
// plain, so they must be in place before this turns true.
std::atomic<bool> gWatching{false};
std::atomic<int> gFreedCopies{0};
// Room for 31 UTF-16 code units and their terminating zero.
char gWatched[64];
size_t gWatchedLength = 0;

// Runs inside operator delete, so it must not use new or delete itself. It searches the whole
// usable block, which can be larger than what was asked for, and adds one per block however many
// copies that holds. Memory given straight to free() does not pass here.
void lookThrough(void* block) {
  if (block == nullptr || !gWatching.load()) return;
  if (memmem(block, malloc_usable_size(block), gWatched, gWatchedLength) != nullptr) ++gFreedCopies;
}
}  // namespace

// Allocated as the deletes below free.
void* operator new(size_t size) {
  // new must return a real pointer even for size 0, where malloc may return null.
  void* block = malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void operator delete(void* block) noexcept {
  // Before free, as the block may not be read afterwards and the allocator may have written over
  // part of it.
  lookThrough(block);
  free(block);
}
// The compiler may call either form of delete, so both have to look; the size is not needed, as
// malloc knows the block's.
void operator delete(void* block, size_t) noexcept {
  lookThrough(block);
  free(block);
}

namespace {

using platform::credentials::keyringAvailable;
using platform::credentials::keyringRead;
using platform::credentials::StoredCredential;

// Low byte first, with a two-byte zero at the end: the 19 characters of u"Migrating-Secret-42"
// make 40 bytes.
std::vector<BYTE> utf16Blob(const std::u16string& text) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The needle is built from a range and not as a C string, since UTF-16 text has zero bytes inside
// it. Its terminating zero is part of the search.
bool contains(const std::string& haystack, const std::vector<BYTE>& needle) {
  return haystack.find(std::string(needle.begin(), needle.end())) != std::string::npos;
}

// The session: its own bus, runtime folder and keyring folder, and the keyring daemon on it.
class KeyringSession {
 public:
  // The bus comes first, because the keyring daemon finds it through the address in its
  // environment. On failure this returns at once with the reason in `why` and leaves whatever
  // already runs; the caller then has to call stop(), which copes with a partial start.
  bool start(std::string* why) {
    char pattern[] = "/tmp/harlune-keyring-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return fail(why, "no temporary folder");
    root_ = pattern;
    for (const char* sub : {"/run", "/home", "/data"}) mkdir((root_ + sub).c_str(), 0700);
    // These change the test process itself: the daemons inherit them, and they keep the user's
    // real home and keyring folders out of the test.
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);

    // No service is started on demand: the daemon below is the only keyring the test meets.
    const std::string config = root_ + "/bus.conf";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // bus reads it.
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << root_ << "/run</listen>"
                          << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                          << "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    int output[2];
    if (pipe(output) != 0) return fail(why, "no pipe");
    posix_spawn_file_actions_t busActions;
    posix_spawn_file_actions_init(&busActions);
    // --print-address=1 makes the bus print on descriptor 1, which becomes the pipe's writing end
    // here.
    posix_spawn_file_actions_adddup2(&busActions, output[1], 1);
    posix_spawn_file_actions_addclose(&busActions, output[0]);
    const std::string configArgument = "--config-file=" + config;
    const char* busArgv[] = {"dbus-daemon", configArgument.c_str(), "--nofork", "--nosyslog", "--print-address=1",
                             nullptr};
    const int busSpawned = posix_spawnp(&busPid_, "dbus-daemon", &busActions, nullptr,
                                        const_cast<char**>(busArgv), environ);
    posix_spawn_file_actions_destroy(&busActions);
    // With this copy open, the read below would never see the end of the pipe if the bus died
    // without printing.
    close(output[1]);
    if (busSpawned != 0) {
      close(output[0]);
      // After a failed spawn the pid's value is unspecified, so it is set back to what stop()
      // skips.
      busPid_ = -1;
      return fail(why, "dbus-daemon did not start");
    }
    char address[512] = {};
    size_t got = 0;
    // A pipe may deliver the line in pieces, so reading goes on until the newline, the end of the
    // pipe or 511 bytes. The last byte of the zeroed array is never written, so strchr always
    // meets a terminator.
    while (got + 1 < sizeof address && std::strchr(address, '\n') == nullptr) {
      const ssize_t n = read(output[0], address + got, sizeof address - 1 - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    close(output[0]);
    if (std::strchr(address, '\n') == nullptr) return fail(why, "dbus-daemon gave no address");
    address[strcspn(address, "\n")] = 0;
    address_ = address;
    // Needed before the daemon is spawned and before keyringAvailable() is first asked, as a bus
    // once found stays the process's.
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);

    // The daemon reads the login keyring's password on its standard input, makes the keyring
    // with it and unlocks it.
    int input[2];
    if (pipe(input) != 0) return fail(why, "no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets", nullptr};
    const int spawned = posix_spawnp(&keyringPid_, "gnome-keyring-daemon", &actions, nullptr,
                                     const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    const char password[] = "known-keyring-password";
    // sizeof counts the terminating zero; taking it off keeps it out of the password (23 - 1 = 22
    // bytes).
    const bool written = write(input[1], password, sizeof password - 1) == static_cast<ssize_t>(sizeof password - 1);
    // Ends the daemon's input, and with it the password.
    close(input[1]);
    if (spawned != 0 || !written) return fail(why, "gnome-keyring-daemon did not start");
    // Ready once it owns the Secret Service name and its default collection is open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Asks every 50 ms for up to 20 seconds, on a clock that changes of the system time do not
    // move.
    while (!keyringAvailable()) {
      if (std::chrono::steady_clock::now() > deadline) return fail(why, "the keyring did not come up");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // The keyring daemon goes before the bus it depends on, and each is waited for, so neither is
  // still using the folder when it is removed. The checks for a positive pid matter: kill(-1)
  // would signal every process the user is allowed to signal.
  void stop() {
    if (keyringPid_ > 0) {
      kill(keyringPid_, SIGTERM);
      waitpid(keyringPid_, nullptr, 0);
    }
    if (busPid_ > 0) {
      kill(busPid_, SIGTERM);
      waitpid(busPid_, nullptr, 0);
    }
    if (!root_.empty()) std::system(("rm -rf " + root_).c_str());
  }

  const std::string& address() const { return address_; }
  const std::string& root() const { return root_; }

 private:
  bool fail(std::string* why, const char* what) {
    *why = what;
    return false;
  }
  std::string root_;
  std::string address_;
  pid_t busPid_ = -1;
  pid_t keyringPid_ = -1;
};

// One session serves the whole suite, while each test has a store folder of its own. The keyring
// is shared, so the tests use different targets and delete their items at the end.
class KeyringTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!installed("dbus-daemon") || !installed("gnome-keyring-daemon")) {
      // Only the reason is noted here; the null session_ then makes SetUp skip each test with it.
      skipReason_ = "dbus-daemon or gnome-keyring-daemon is not installed (scripts/setup installs them)";
      return;
    }
    session_ = new KeyringSession;
    if (!session_->start(&skipReason_)) {
      session_->stop();
      delete session_;
      session_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    if (session_ != nullptr) session_->stop();
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    if (session_ == nullptr) GTEST_SKIP() << skipReason_;
    // Set anew each time, since a test that stopped early may have left the bus hidden.
    setenv("DBUS_SESSION_BUS_ADDRESS", session_->address().c_str(), 1);
    dir_ = session_->root() + "/store-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    platform::credentials::setStoreDirectory(dir_);
  }
  void TearDown() override { platform::credentials::setStoreDirectory(""); }

  static BOOL write(const wchar_t* target, const wchar_t* user, const std::vector<BYTE>& blob) {
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = const_cast<LPWSTR>(target);
    cred.UserName = const_cast<LPWSTR>(user);
    cred.CredentialBlobSize = static_cast<DWORD>(blob.size());
    cred.CredentialBlob = const_cast<LPBYTE>(blob.data());
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return CredWriteW(&cred, 0);
  }
  // A failed read gives an empty vector and leaves `user` alone. Blob and name are copied out
  // first because CredFree releases the block they lie in.
  static std::vector<BYTE> readBlob(const wchar_t* target, std::wstring* user = nullptr) {
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(target, CRED_TYPE_GENERIC, 0, &cred)) return {};
    std::vector<BYTE> blob(cred->CredentialBlob, cred->CredentialBlob + cred->CredentialBlobSize);
    if (user != nullptr) *user = cred->UserName != nullptr ? cred->UserName : L"";
    CredFree(cred);
    return blob;
  }
  std::string storeFile() const { return readFile(dir_ + "/store"); }
  // Hides the session bus, as a session without a desktop has none.
  static void withoutBus() {
    // Both go, as the runtime folder alone can still lead to a bus.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
  }
  void withBus() {
    setenv("DBUS_SESSION_BUS_ADDRESS", session_->address().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (session_->root() + "/run").c_str(), 1);
  }

  static KeyringSession* session_;
  static std::string skipReason_;
  std::string dir_;
};

KeyringSession* KeyringTest::session_ = nullptr;
std::string KeyringTest::skipReason_;

TEST_F(KeyringTest, ARememberedPasswordLivesInTheKeyringAndNotInTheFile) {
  const std::vector<BYTE> blob = utf16Blob(u"Correct-Horse-7");
  ASSERT_TRUE(write(L"Harlune_Email", L"ada@brimsel.test", blob)) << GetLastError();

  std::wstring user;
  EXPECT_EQ(readBlob(L"harlune_email", &user), blob) << "target names ignore case";
  EXPECT_EQ(user, L"ada@brimsel.test");
  // Asks the keyring itself, past the Windows calls, to show where the password really lies.
  StoredCredential inKeyring;
  ASSERT_EQ(keyringRead("Harlune_Email", CRED_TYPE_GENERIC, inKeyring), static_cast<uint32_t>(ERROR_SUCCESS));
  EXPECT_EQ(inKeyring.blob, std::string(blob.begin(), blob.end()));
  EXPECT_FALSE(contains(storeFile(), blob)) << "the password is in the file";

  // Written again, it replaces the item.
  const std::vector<BYTE> changed = utf16Blob(u"Battery-Staple-8");
  ASSERT_TRUE(write(L"Harlune_Email", L"ada@brimsel.test", changed));
  EXPECT_EQ(readBlob(L"Harlune_Email"), changed);

  ASSERT_TRUE(CredDeleteW(L"Harlune_Email", CRED_TYPE_GENERIC, 0));
  // The delete through the Windows call must have reached the keyring's item too.
  EXPECT_EQ(keyringRead("Harlune_Email", CRED_TYPE_GENERIC, inKeyring), static_cast<uint32_t>(ERROR_NOT_FOUND));
  PCREDENTIALW cred = nullptr;
  EXPECT_FALSE(CredReadW(L"Harlune_Email", CRED_TYPE_GENERIC, 0, &cred));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_FALSE(CredDeleteW(L"Harlune_Email", CRED_TYPE_GENERIC, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
}

TEST_F(KeyringTest, WithoutASessionBusTheFileKeepsThemAndTheKeyringTakesThemOver) {
  withoutBus();
  const std::vector<BYTE> blob = utf16Blob(u"Uid-Only-5");
  ASSERT_TRUE(write(L"Harlune_Account", L"100005", blob)) << GetLastError();
  EXPECT_EQ(readBlob(L"Harlune_Account"), blob);
  EXPECT_TRUE(contains(storeFile(), blob)) << "without a keyring the file keeps it";
  StoredCredential inKeyring;
  withBus();
  // A direct question to the keyring moves nothing, so the entry is still only in the file; it
  // takes a Windows call, as below, to start the move.
  EXPECT_EQ(keyringRead("Harlune_Account", CRED_TYPE_GENERIC, inKeyring), static_cast<uint32_t>(ERROR_NOT_FOUND));

  // The first use with a keyring moves it there, and the file lets it go.
  std::wstring user;
  EXPECT_EQ(readBlob(L"Harlune_Account", &user), blob);
  EXPECT_EQ(user, L"100005");
  ASSERT_EQ(keyringRead("Harlune_Account", CRED_TYPE_GENERIC, inKeyring), static_cast<uint32_t>(ERROR_SUCCESS));
  EXPECT_EQ(inKeyring.blob, std::string(blob.begin(), blob.end()));
  EXPECT_FALSE(contains(storeFile(), blob)) << "the moved password stays in the file";
  // The keyring outlives this test, so the item is taken out again.
  ASSERT_TRUE(CredDeleteW(L"Harlune_Account", CRED_TYPE_GENERIC, 0));
}

// Moving the file's passwords into the keyring leaves no copy of them in freed memory.
TEST_F(KeyringTest, PasswordsMovedIntoTheKeyringAreWipedBeforeTheirCopiesAreFreed) {
  withoutBus();
  const std::vector<BYTE> blob = utf16Blob(u"Migrating-Secret-42");
  ASSERT_TRUE(write(L"Harlune_Moved", L"100042", blob)) << GetLastError();
  withBus();
  // This blob is 40 bytes against a buffer of 64; a longer password must stop here, before the
  // copy.
  ASSERT_LE(blob.size(), sizeof gWatched);
  memcpy(gWatched, blob.data(), blob.size());
  gWatchedLength = blob.size();
  gFreedCopies = 0;
  gWatching = true;
  // Any use of the store with a keyring moves the file's entries first.
  EXPECT_FALSE(CredDeleteW(L"Harlune_Elsewhere", CRED_TYPE_GENERIC, 0));
  // Switched off before the keyring is read below and before `blob` goes out of scope, as the
  // test's own copies are freed without wiping.
  gWatching = false;
  EXPECT_EQ(gFreedCopies.load(), 0) << "a copy of the password was freed unwiped";
  StoredCredential inKeyring;
  // Shows that the move took place: with nothing moved, a count of 0 would prove nothing.
  ASSERT_EQ(keyringRead("Harlune_Moved", CRED_TYPE_GENERIC, inKeyring), static_cast<uint32_t>(ERROR_SUCCESS));
  EXPECT_FALSE(contains(storeFile(), blob)) << "the password was not moved";
  ASSERT_TRUE(CredDeleteW(L"Harlune_Moved", CRED_TYPE_GENERIC, 0));
}

}  // namespace
