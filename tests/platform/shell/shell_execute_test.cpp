// Opening a page: the opener is found as every program the layer starts is (never one another
// user could have put or replaced, never through an empty or relative PATH entry), started with
// no shell between and the address as its one argument, as the desktop's user when the program
// runs as root for one, in a session of its own with no terminal, /dev/null for its standard
// streams and none of the program's other descriptors, and with the umask it found at its start;
// for the user with nothing of root's (its keyring, its environment, its raised limits), and not at
// all as root.
#include <shellapi.h>

#include <platform/access_mode.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/keyctl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int kProbeFd = 57;
constexpr uid_t kOther = 65534;  // nobody

// The opener's answer, looked for every 10 ms; the bound (30 s) only ends the wait for an opener
// that never ran.
std::string readWhenWritten(const std::string& path) {
  for (int i = 0; i < 3000; ++i) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    if (in && !text.str().empty()) return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "no answer from the opener";
}

INT_PTR open(const std::string& address) {
  const std::wstring wide(address.begin(), address.end());
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
}

// Sets a variable for the life of the guard (none: unset), and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ShellExecute, TheOpenerHoldsNothingOfOursAndHasTheStartingUmask) {
  // As the program starts: a umask of the user's, then the program's private one.
  const mode_t before = umask(0027);
  platform::usePrivateDefaultAccess();
  char folder[] = "/tmp/harlune-shellexec-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string dir = folder;
  const std::string opener = dir + "/xdg-open";
  {
    std::ofstream script(opener);
    // Its own session (it leads it) with no terminal, and its standard streams on /dev/null.
    script << "#!/bin/sh\n"
              "if [ -e /proc/$$/fd/" << kProbeFd << " ]; then r=inherited; else r=closed; fi\n"
              "read -r _ _ _ _ _ session terminal _ < /proc/$$/stat\n"
              "[ \"$session\" = $$ ] && s=own || s=\"of $session\"\n"
              "echo $r $(umask) session $s terminal $terminal $(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)"
              " > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n";
  }
  // As root the page opens only for a desktop user, who must be able to run it and answer.
  const bool root = geteuid() == 0;
  ASSERT_EQ(0, chmod(opener.c_str(), root ? 0755 : 0700));
  ASSERT_EQ(0, chmod(dir.c_str(), root ? 0755 : 0700));
  const std::string answers = dir + "/answers";
  ASSERT_EQ(0, mkdir(answers.c_str(), 0700));
  ASSERT_EQ(0, chmod(answers.c_str(), root ? 0777 : 0700));
  const ScopedEnv forUser("SUDO_UID", root ? std::optional<std::string>(std::to_string(kOther)) : std::nullopt);
  const ScopedEnv noPkexec("PKEXEC_UID", std::nullopt);

  // A descriptor without close-on-exec, as a library's own socket may be.
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(kProbeFd, dup2(fd, kProbeFd));
  close(fd);
  ASSERT_EQ(0, fcntl(kProbeFd, F_GETFD) & FD_CLOEXEC);

  const std::string answer = answers + "/answer";
  INT_PTR result = 0;
  {
    const char* path = getenv("PATH");
    ScopedEnv env("PATH", dir + ":" + (path ? path : ""));
    result = open(answer);
  }
  EXPECT_GT(result, 32);
  EXPECT_EQ("closed 0027 session own terminal 0 /dev/null /dev/null /dev/null\n", readWhenWritten(answer));
  umask(before);
  close(kProbeFd);
  fs::remove_all(dir);
}

// Planted openers beside the real one (a test stand-in in a folder only root can change), each
// reached through its own PATH entry ahead of the real one's.
class PlantedOpeners : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
    char pattern[] = "/tmp/harlune-openers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top_ = pattern;
    ASSERT_EQ(chmod(top_.c_str(), 0755), 0);
    // Where the openers answer: the user the page opens as must be able to write there.
    answers_ = top_ / "answers";
    fs::create_directory(answers_);
    ASSERT_EQ(chmod(answers_.c_str(), 0777), 0);

    real_ = makeFolder("real", 0755, 0);
    writeOpener(real_,
                "{ echo \"args $#\"; for a in \"$@\"; do echo \"arg $a\"; done\n"
                "  echo \"ids $(/usr/bin/id -u) $(/usr/bin/id -g) $(/usr/bin/id -G)\"; echo \"home $HOME user $USER\"\n"
                "  echo \"runtime ${XDG_RUNTIME_DIR:-none} cwd $(pwd)\"; } > \"" + (answers_ / "tmp").string() +
                    ".$$\" && /bin/mv \"" + (answers_ / "tmp").string() + ".$$\" \"" + answer() + "\"\n");

    // A folder of another user's; a folder anyone may write; a folder of root's inside another
    // user's, who can rename it away; and the current folder with one below it.
    others_ = makeFolder("others", 0755, kOther);
    open_ = makeFolder("open", 0777, 0);
    const fs::path theirs = makeFolder("theirs", 0755, kOther);
    under_ = theirs / "bin";
    fs::create_directory(under_);
    ASSERT_EQ(chmod(under_.c_str(), 0755), 0);
    cwd_ = makeFolder("cwd", 0755, 0);
    const fs::path below = makeFolder("cwd/rel", 0755, 0);
    for (const fs::path& at : {others_, open_, under_, cwd_, below}) plant(at);

    ASSERT_NE(getcwd(before_, sizeof before_), nullptr);
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
  }

  void TearDown() override {
    if (top_.empty()) return;
    EXPECT_EQ(chdir(before_), 0);
    fs::remove_all(top_);
  }

  fs::path makeFolder(const char* name, mode_t mode, uid_t owner) {
    const fs::path folder = top_ / name;
    fs::create_directory(folder);
    EXPECT_EQ(chmod(folder.c_str(), mode), 0);
    EXPECT_EQ(chown(folder.c_str(), owner, owner), 0);
    return folder;
  }

  // A planted opener is root's own file and may be run by anyone: only where it lies says
  // whether it may be trusted. It answers where the real one does, and leaves a mark.
  void plant(const fs::path& folder) {
    writeOpener(folder, "/usr/bin/touch \"" + (answers_ / "planted-ran").string() + "\"; echo \"planted in " + folder.string() +
                            "\" > \"" + answer() + "\"\n");
  }

  static void writeOpener(const fs::path& folder, const std::string& body) {
    const fs::path opener = folder / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\n" << body;
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  }

  std::string answer() const { return (answers_ / "answer").string(); }
  bool plantedRan() const { return fs::exists(answers_ / "planted-ran"); }

  fs::path top_, answers_, real_, others_, open_, under_, cwd_;
  char before_[4096] = {};
};

// A text no shell may read as anything but text, and that would be several words to one.
const std::string kAddress = "https://example.test/a b?x=1&y=$(touch pwned);`id` \"q\" 'r' *";

TEST_F(PlantedOpeners, OnlyTheRealOpenerRunsWithTheAddressAsItsOneArgument) {
  const ScopedEnv forUser("SUDO_UID", std::to_string(kOther));
  const ScopedEnv noPkexec("PKEXEC_UID", std::nullopt);
  const std::string real = real_.string();
  struct Case {
    const char* name;
    std::string entry;
  } cases[] = {
      {"another user's folder", others_.string()},
      {"a folder anyone may write", open_.string()},
      {"root's folder inside another user's", under_.string()},
      {"an empty entry", ""},
      {"the current folder", "."},
      {"a relative entry", "rel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(answer());
    {
      const ScopedEnv path("PATH", c.entry + ":" + real);
      EXPECT_GT(open(kAddress), 32);
    }
    EXPECT_EQ(readWhenWritten(answer()), "args 1\narg " + kAddress +
                                             "\nids 65534 65534 65534\nhome /nonexistent user nobody\nruntime none cwd /\n");
    EXPECT_FALSE(plantedRan());
  }

  // With only planted openers on PATH there is none to run.
  {
    const ScopedEnv path("PATH", others_.string() + ":" + open_.string() + ":" + under_.string() + "::.:rel");
    EXPECT_EQ(open(kAddress), SE_ERR_NOASSOC);
  }
  EXPECT_FALSE(fs::exists(cwd_ / "pwned"));
  EXPECT_FALSE(plantedRan());
}

// Started as root for a desktop user, the page opens as that user: their ids and groups only,
// their home and name, none of root's session, and nothing at all for a user who cannot be known.
TEST_F(PlantedOpeners, ForADesktopUserThePageOpensAsThatUser) {
  const ScopedEnv path("PATH", ".:" + real_.string());
  const ScopedEnv rootsRuntime("XDG_RUNTIME_DIR", "/run/user/0");
  for (const char* mark : {"SUDO_UID", "PKEXEC_UID"}) {
    SCOPED_TRACE(mark);
    const ScopedEnv noSudo("SUDO_UID", std::nullopt);
    const ScopedEnv noPkexec("PKEXEC_UID", std::nullopt);
    const ScopedEnv user(mark, std::to_string(kOther));
    fs::remove(answer());
    EXPECT_GT(open(kAddress), 32);
    EXPECT_EQ(readWhenWritten(answer()), "args 1\narg " + kAddress +
                                             "\nids 65534 65534 65534\nhome /nonexistent user nobody\nruntime none cwd /\n");
  }

  // An id nobody has, no id at all, root's own id or no mark: not opened, rather than opened as
  // root on the desktop's display.
  fs::remove(answer());
  for (const char* value : {"3999999", "not a number", "", "-1", "99999999999", "0"}) {
    SCOPED_TRACE(value);
    const ScopedEnv user("SUDO_UID", std::string(value));
    EXPECT_EQ(open(kAddress), SE_ERR_ACCESSDENIED);
  }
  {
    const ScopedEnv noSudo("SUDO_UID", std::nullopt);
    const ScopedEnv noPkexec("PKEXEC_UID", std::nullopt);
    EXPECT_EQ(open(kAddress), SE_ERR_ACCESSDENIED);
  }
  EXPECT_FALSE(fs::exists(answer()));
  EXPECT_FALSE(plantedRan());
}

// Root's session keyring holding a key, root's secrets and sockets in its environment, a limit of
// open files root raised: the opener started for the user has a session keyring of its own (it
// cannot see root's key), an environment built from a short list, and the system's default limit.
TEST_F(PlantedOpeners, TheOpenerForTheUserHoldsNothingOfRoots) {
  if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, "harlune-test-root-session") < 0) {
    GTEST_SKIP() << "no session keyring can be made here: " << strerror(errno);
  }
  const char kSecret[] = "harlune-root-secret";
  ASSERT_GE(syscall(SYS_add_key, "user", kSecret, "s3cret", 6, KEY_SPEC_SESSION_KEYRING), 0) << strerror(errno);
  struct rlimit files;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  const struct rlimit before = files;
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  // The opener's account: every variable it was started with, whether it sees root's key, the
  // owner of its session keyring (joined before the change of user, the new keyring is root's),
  // and its limit of open files.
  const std::string keyringOwner =
      "/usr/bin/python3 -c 'import ctypes; b = ctypes.create_string_buffer(256); "
      "n = ctypes.CDLL(None).syscall(250, 6, ctypes.c_long(-3), b, 256); "
      "print(b.value.decode().split(\";\")[1] if n > 0 else \"none\")'";
  writeOpener(real_, "{ /usr/bin/tr '\\0' '\\n' < /proc/$$/environ | /usr/bin/sort; echo \"keys $(/bin/grep -c " +
                         std::string(kSecret) + " /proc/keys)\"; echo \"session keyring of $(" + keyringOwner +
                         ")\"; echo \"files $(ulimit -Sn)\"; } > \"" +
                         (answers_ / "tmp").string() + ".$$\" && /bin/mv \"" + (answers_ / "tmp").string() +
                         ".$$\" \"" + answer() + "\"\n");
  // A display cookie of the user's own is handed on; root's is not.
  const fs::path theirs = answers_ / "their.Xauthority";
  std::ofstream(theirs) << "cookie";
  ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
  const ScopedEnv path("PATH", real_.string());
  const ScopedEnv forUser("SUDO_UID", std::to_string(kOther));
  const ScopedEnv noPkexec("PKEXEC_UID", std::nullopt);
  const ScopedEnv display("DISPLAY", std::string(":7"));
  const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  const ScopedEnv lang("LANG", std::string("de_DE.UTF-8"));
  const ScopedEnv lcAll("LC_ALL", std::nullopt);
  const ScopedEnv lcTime("LC_TIME", std::string("fr_FR.UTF-8"));
  const ScopedEnv runtime("XDG_RUNTIME_DIR", std::string("/run/user/0"));
  const ScopedEnv secret("HB_ROOT_SECRET", std::string("hunter2"));
  const ScopedEnv history("HISTFILE", std::string("/root/.bash_history"));
  const ScopedEnv agent("SSH_AUTH_SOCK", std::string("/tmp/ssh-root/agent.1"));
  const ScopedEnv kerberos("KRB5CCNAME", std::string("FILE:/tmp/krb5cc_0"));
  const ScopedEnv libraries("LD_LIBRARY_PATH", std::string("/root/lib"));
  const ScopedEnv config("XDG_CONFIG_HOME", std::string("/root/.config"));
  const ScopedEnv fonts("FONTCONFIG_FILE", std::string("/root/fonts.conf"));
  const std::string shared = "DISPLAY=:7\nHOME=/nonexistent\nLANG=de_DE.UTF-8\nLC_TIME=fr_FR.UTF-8\nLOGNAME=nobody\n"
                             "PATH=/usr/local/bin:/usr/bin:/bin\nSHELL=" + std::string(getpwuid(kOther)->pw_shell) +
                             "\nUSER=nobody\n";
  struct Case {
    const char* name;
    std::string xauthority;
    std::string expected;
  } cases[] = {
      {"root's display cookie", "/root/.Xauthority", shared},
      {"the user's own display cookie", theirs.string(),
       shared + "XAUTHORITY=" + theirs.string() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv cookie("XAUTHORITY", c.xauthority);
    fs::remove(answer());
    EXPECT_GT(open(kAddress), 32);
    // XAUTHORITY sorts after USER.
    EXPECT_EQ(readWhenWritten(answer()), c.expected + "keys 0\nsession keyring of " + std::to_string(kOther) +
                                             "\nfiles 1024\n");
  }
  EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
}

}  // namespace
