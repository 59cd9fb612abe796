// Root hands its remembered passwords only to a session bus of its own. A bus is judged by the
// daemon at the other end of the socket actually connected, not by the address: an address whose
// first entry is a socket of root's that nobody listens on, and whose second is another user's
// bus with that user's keyring unlocked on it, leads nowhere. Each question is asked by a process
// of its own (keyring_probe), with exactly the environment given.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uid_t kOther = 65534;  // nobody

bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs argv (as `uid` through setpriv when it is not root's) with exactly `env`; its pid, or -1.
// `input` (when given) becomes its standard input; its output goes to /dev/null.
pid_t spawnAs(uid_t uid, std::vector<std::string> argv, const std::vector<std::string>& env, int input = -1) {
  if (uid != 0) {
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                               "--clear-groups", "--"});
  }
  std::vector<char*> args, vars;
  for (std::string& a : argv) args.push_back(&a[0]);
  args.push_back(nullptr);
  std::vector<std::string> copy = env;
  for (std::string& v : copy) vars.push_back(&v[0]);
  vars.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Whether the probe, run as `uid` with `env`, finds the keyring available.
bool probeSaysAvailable(uid_t uid, const std::vector<std::string>& env) {
  const pid_t pid = spawnAs(uid, {KEYRING_PROBE}, env);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A session of `uid`'s in `folder`: a bus daemon listening at folder/bus and the keyring daemon on
// it, unlocked. Both belong to that user; the bus lets any user in (root's connection is
// answered, as in the case that was reported).
class UserSession {
 public:
  bool start(const std::string& folder, uid_t uid, std::string* why) {
    uid_ = uid;
    for (const char* sub : {"", "/home", "/run"}) {
      const std::string path = folder + sub;
      if (mkdir(path.c_str(), 0700) != 0 || chown(path.c_str(), uid, uid) != 0) return fail(why, "no folder " + path);
    }
    const std::string config = folder + "/bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << folder << "/bus</listen>"
                          << "<policy context=\"default\"><allow user=\"*\"/>"
                          << "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                          << "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    chmod(config.c_str(), 0644);
    address_ = "unix:path=" + folder + "/bus";
    env_ = {"HOME=" + folder + "/home", "XDG_RUNTIME_DIR=" + folder + "/run", "XDG_DATA_HOME=" + folder + "/home",
            "DBUS_SESSION_BUS_ADDRESS=" + address_, "PATH=/usr/bin:/bin"};
    bus_ = spawnAs(uid, {"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--nosyslog"}, env_);
    if (bus_ < 0) return fail(why, "dbus-daemon did not start");
    struct stat st;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stat((folder + "/bus").c_str(), &st) != 0) {
      if (std::chrono::steady_clock::now() > deadline) return fail(why, "the bus did not come up");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return fail(why, "no pipe");
    keyring_ = spawnAs(uid, {"/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env_,
                       input[0]);
    close(input[0]);
    const char password[] = "known-keyring-password";
    const bool written = write(input[1], password, sizeof password - 1) == static_cast<ssize_t>(sizeof password - 1);
    close(input[1]);
    if (keyring_ < 0 || !written) return fail(why, "gnome-keyring-daemon did not start");
    // Ready once the user itself finds its keyring.
    const auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!probeSaysAvailable(uid, env_)) {
      if (std::chrono::steady_clock::now() > ready) return fail(why, "the keyring did not come up");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  void stop() {
    for (pid_t pid : {keyring_, bus_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    keyring_ = bus_ = -1;
  }

  const std::string& address() const { return address_; }
  const std::vector<std::string>& env() const { return env_; }

 private:
  bool fail(std::string* why, const std::string& what) {
    *why = what;
    return false;
  }
  uid_t uid_ = 0;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  std::string address_;
  std::vector<std::string> env_;
};

class SessionBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "root's choice of bus needs root, and a bus of another user's";
    for (const char* program : {"dbus-daemon", "gnome-keyring-daemon", "setpriv"}) {
      if (!installed(program)) GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    }
    char pattern[] = "/tmp/harlune-session-bus-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    chmod(folder_.c_str(), 0755);
  }
  void TearDown() override {
    for (UserSession* session : {&roots_, &theirs_}) session->stop();
    if (!folder_.empty()) std::system(("rm -rf " + folder_).c_str());
  }

  // A socket of root's at `path` that nobody listens on.
  static void deadSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, path.c_str(), sizeof where.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where), 0) << std::strerror(errno);
    close(fd);
  }

  // Root's probe with the address given and nothing else of a session.
  static bool rootFindsAKeyring(const std::string& address) {
    return probeSaysAvailable(0, {"HOME=/root", "PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=" + address});
  }

  std::string folder_;
  UserSession roots_;
  UserSession theirs_;
};

TEST_F(SessionBusTest, RootUsesOnlyABusOfItsOwn) {
  std::string why;
  ASSERT_TRUE(theirs_.start(folder_ + "/theirs", kOther, &why)) << why;
  ASSERT_NO_FATAL_FAILURE(deadSocket(folder_ + "/dead"));
  const std::string deadFirst = "unix:path=" + folder_ + "/dead;" + theirs_.address();

  // The other user's keyring is there for its user; for root it is not, however it is named.
  EXPECT_TRUE(probeSaysAvailable(kOther, theirs_.env()));
  EXPECT_FALSE(rootFindsAKeyring(deadFirst)) << "root fell through a dead socket of its own to user "
                                             << kOther << "'s bus";
  EXPECT_FALSE(rootFindsAKeyring(theirs_.address()));
  // A link of root's to the other user's socket: the path is root's, the bus behind it is not.
  ASSERT_EQ(symlink((folder_ + "/theirs/bus").c_str(), (folder_ + "/link").c_str()), 0);
  EXPECT_FALSE(rootFindsAKeyring("unix:path=" + folder_ + "/link"));
  // A socket file made root's, the other user's daemon behind it: judged by who answers.
  ASSERT_EQ(chown((folder_ + "/theirs/bus").c_str(), 0, 0), 0);
  EXPECT_FALSE(rootFindsAKeyring(theirs_.address())) << "root's socket file, user " << kOther << "'s bus";

  // Root's own bus is used, but only as the one entry of the address.
  ASSERT_TRUE(roots_.start(folder_ + "/roots", 0, &why)) << why;
  EXPECT_TRUE(rootFindsAKeyring(roots_.address()));
  EXPECT_FALSE(rootFindsAKeyring(roots_.address() + ";" + theirs_.address()));
}

}  // namespace
