// The program started from a folder of another user's, which holds their "app.log" open to
// everyone, while the program itself lies far down a long path: it runs from its own folder, or
// ends with its message when the system cannot name that folder; either way nothing is written
// where it was started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "own_named_objects.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::readFile;

constexpr uid_t kOther = 65534;  // nobody

// Makes folders one below the other under `top` until their path is at least `length` long, each
// through a descriptor of the one above, so that no path the system is given is longer than one
// name; the deepest one's descriptor, and its path in `path`.
int makeDeepFolder(const fs::path& top, size_t length, std::string* path) {
  int fd = open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  *path = top.string();
  for (int level = 0; fd >= 0 && path->size() < length; ++level) {
    const std::string name = "folder-" + std::to_string(level) + std::string(60, 'x');
    const int below = mkdirat(fd, name.c_str(), 0755) == 0 ? openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    close(fd);
    fd = below;
    *path += "/" + name;
  }
  return fd;
}

bool copyInto(int folder, const char* from, const char* name) {
  const int in = open(from, O_RDONLY | O_CLOEXEC);
  const int folderFd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int out = folderFd < 0 ? -1 : openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  struct stat st;
  bool copied = in >= 0 && out >= 0 && fstat(in, &st) == 0;
  for (off_t offset = 0; copied && offset < st.st_size;) {
    copied = sendfile(out, in, &offset, static_cast<size_t>(st.st_size - offset)) > 0;
  }
  for (const int fd : {in, folderFd, out}) {
    if (fd >= 0) close(fd);
  }
  return copied;
}

// Starts "harlune" of `folder` (a descriptor) with `start` as its current folder, as a user
// starts it (no display, the C locale) and its output in `log`; its pid, or -1.
pid_t startFrom(int folder, const fs::path& start, const fs::path& log) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name != "DISPLAY" && name != "LC_ALL" && name != "LC_MESSAGES" && name != "LANGUAGE" && name != "LANG") {
      environment.push_back(text);
    }
  }
  environment.push_back("LANG=C");
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  char program[] = "harlune";
  char* argv[] = {program, nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(start.c_str()) != 0) _exit(126);
    syscall(SYS_execveat, folder, program, argv, envp.data(), 0);
    _exit(127);
  }
  return pid;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(Program, StartedFromAnotherUsersFolderItWritesNothingThere) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the starting folder to another user and for namespaces";
  struct Case {
    const char* name;
    size_t length;  // of the program's folder's path, at least
    bool runs;      // else it ends with its message
  } cases[] = {
      {"a path of 326 characters", 326, true},
      {"a path longer than the system can name", 5000, false},
  };
  for (const Case& c : cases) {
    const bool ran = withOwnNamedObjects(CLONE_NEWNET, [&] {
      SCOPED_TRACE(c.name);
      char pattern[] = "/tmp/harlune-elsewhere-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      const fs::path top = pattern;
      std::string programFolder;
      const int folder = makeDeepFolder(top, c.length, &programFolder);
      ASSERT_GE(folder, 0) << programFolder;
      ASSERT_TRUE(copyInto(folder, HARLUNE_PROGRAM, "harlune"));

      // Another user's folder, with their log that anyone may write.
      const fs::path start = top / "theirs";
      fs::create_directory(start);
      const fs::path theirLog = start / "app.log";
      {
        std::ofstream created(theirLog);
      }
      ASSERT_EQ(chmod(theirLog.c_str(), 0666), 0);
      ASSERT_EQ(chown(theirLog.c_str(), kOther, kOther), 0);
      ASSERT_EQ(chown(start.c_str(), kOther, kOther), 0);

      const fs::path log = top / "run.log";
      const pid_t pid = startFrom(folder, start, log);
      ASSERT_GT(pid, 0);
      // Once the login window is set up, the engine has long written its first lines; a program
      // that cannot enter its folder ends by itself before.
      program_run::waitForOutput(pid, log, "[LANG_INIT]");
      const program_run::Ending ending = program_run::endProgram(pid);
      const std::string told = readFile(log);
      EXPECT_EQ(namesIn(start), std::set<std::string>{"app.log"}) << told;
      EXPECT_EQ(fs::file_size(theirLog), 0u) << "the program wrote into the other user's log\n" << told;

      if (c.runs) {
        EXPECT_FALSE(ending.byItself) << ending.text() << "\n" << told;
        EXPECT_NE(told.find("[LANG_INIT]"), std::string::npos) << "the login window opens\n" << told;
        struct stat st{};
        EXPECT_EQ(fstatat(folder, "app.log", &st, 0), 0) << "the engine's log lies beside the program\n" << told;
        EXPECT_GT(st.st_size, 0) << told;
      } else {
        EXPECT_TRUE(ending.byItself && WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 1)
            << ending.text() << "\n" << told;
        EXPECT_NE(told.find("the program's own file cannot be named (error 206)"), std::string::npos) << told;
        EXPECT_NE(told.find("Brimsel cannot open the folder it is installed in"), std::string::npos) << told;
        EXPECT_EQ(told.find("[LANG_INIT]"), std::string::npos) << "no login window\n" << told;
      }
      close(folder);
      // Deeper than a path can name: only a removal that works by descriptors takes it away.
      EXPECT_EQ(system(("rm -rf '" + top.string() + "'").c_str()), 0);
    });
    if (!ran) GTEST_SKIP() << "no mount and network namespaces of its own can be made here";
  }
}

}  // namespace
