#include "opener_start.h"

#include <fcntl.h>
#include <linux/keyctl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <platform/access_mode.h>
#include <platform/unique_fd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace platform {
namespace shell {

namespace {

// Everything the child needs, made before the fork: between fork and exec a child of a process
// with threads may only make system calls.
struct ChildPlan {
  const char* program;
  std::vector<char*> argv;
  std::vector<char*> envp;
  mode_t umask;
  int report;  // where the child writes its errno when it cannot run the opener; above 2
  const DesktopUser* user;
  const char* home;
};

[[noreturn]] void failChild(int report, int error) {
  ssize_t written;
  do {
    written = write(report, &error, sizeof error);
  } while (written < 0 && errno == EINTR);
  _exit(127);
}

// Leaves the child nothing of the program's but `keep` (above 2): a session of its own with no
// controlling terminal, the standard streams on /dev/null, every other descriptor closed. A
// program of another user's that kept root's terminal could push input into root's shell with
// TIOCSTI, and one that kept any other descriptor could read or write what it leads to. Not
// started at all, rather than started with any of it: 0 or the errno.
int detachFromProgram(int keep) {
  if (setsid() < 0) return errno;
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) return errno;
  for (int standard = 0; standard <= 2; ++standard) {
    if (null != standard && dup2(null, standard) != standard) return errno;
  }
  // The kernel closes the rest in two calls, whatever the highest descriptor: the copy of
  // /dev/null among them.
  if (keep > 3 && syscall(SYS_close_range, 3u, static_cast<unsigned>(keep - 1), 0u) != 0) return errno;
  if (syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0u, 0u) != 0) return errno;
  return 0;
}

// The change of user as raw system calls: they change only the calling thread, which in the child
// is the whole process, and the C library's own wrappers would try to reach the parent's threads.
int becomeUser(const DesktopUser& user) {
  if (syscall(SYS_setgroups, user.groups.size(), user.groups.data()) != 0) return errno;
  if (syscall(SYS_setresgid, user.gid, user.gid, user.gid) != 0) return errno;
  if (syscall(SYS_setresuid, user.uid, user.uid, user.uid) != 0) return errno;
  // Root is out of reach now, or the change did not happen.
  if (syscall(SYS_setresuid, 0, 0, 0) == 0) return EPERM;
  return 0;
}

// A session keyring of the user's own, made once the ids are theirs (so it is theirs, as a login
// gives): the one the child had was root's, and through it the user's program could read root's
// keys, change them, or link root's keyring into a keyring of its own for later. A kernel with no
// keyrings has none to hand on. 0 or the errno.
int joinOwnKeyring() {
  if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) >= 0 || errno == ENOSYS) return 0;
  return errno;
}

// Open files as a session starts with them: a limit root raised (a browser given thousands of
// descriptors breaks select()) goes back to the system's default.
constexpr rlim_t kDefaultOpenFiles = 1024;

int defaultLimits() {
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return errno;
  if (files.rlim_cur <= kDefaultOpenFiles) return 0;
  files.rlim_cur = kDefaultOpenFiles;
  return setrlimit(RLIMIT_NOFILE, &files) == 0 ? 0 : errno;
}

[[noreturn]] void runChild(const ChildPlan& plan) {
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Before the change of user: nothing of root's may be left for the user's program to use. No
  // descriptor goes along either way: a browser started while connected would keep the DNS
  // block's socket (or any other) alive after the program ends.
  int error = detachFromProgram(plan.report);
  if (error != 0) failChild(plan.report, error);
  umask(plan.umask);
  if (plan.user != nullptr) {
    error = defaultLimits();
    if (error == 0) error = becomeUser(*plan.user);
    if (error == 0) error = joinOwnKeyring();
    if (error != 0) failChild(plan.report, error);
    if (chdir(plan.home) != 0 && chdir("/") != 0) failChild(plan.report, errno);
  }
  execve(plan.program, plan.argv.data(), plan.envp.data());
  failChild(plan.report, errno);
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  return entries;
}

}  // namespace

int startOpener(const std::string& program, const char* name, const std::string& address, const DesktopUser* user) {
  std::string nameCopy = name;
  std::string addressCopy = address;
  std::vector<std::string> environment =
      user != nullptr ? environmentFor(*user, currentEnvironment()) : currentEnvironment();

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  // Above the standard streams, which the child points at /dev/null (a program started with
  // them closed gets its pipe there).
  if (writer.get() <= 2) {
    UniqueFd raised(fcntl(writer.get(), F_DUPFD_CLOEXEC, 3));
    if (!raised) return errno;
    writer = std::move(raised);
  }

  ChildPlan plan;
  plan.program = program.c_str();
  plan.argv = {&nameCopy[0], &addressCopy[0], nullptr};
  for (std::string& e : environment) plan.envp.push_back(&e[0]);
  plan.envp.push_back(nullptr);
  plan.umask = startingUmask();
  plan.report = writer.get();
  plan.user = user;
  plan.home = user != nullptr && !user->home.empty() ? user->home.c_str() : "/";

  // No handler of ours may run in the child before it has set every signal back.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = fork();
  if (pid == 0) runChild(plan);
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) return forkError;
  writer.reset();

  // The child's errno, or nothing once its exec has closed the pipe.
  int error = 0;
  ssize_t got;
  do {
    got = read(reader.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  const int readError = got < 0 ? errno : 0;
  if (got == static_cast<ssize_t>(sizeof error) && error != 0) {
    // It ends at once, before any exec.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return got == 0 ? 0 : (readError != 0 ? readError : EIO);
}

}  // namespace shell
}  // namespace platform
