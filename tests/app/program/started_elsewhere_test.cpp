// The program started from a folder of another user's, which holds their "app.log" open to
// everyone, while the program itself lies far down a long path: it runs from its own folder, or
// ends with its message when the system cannot name that folder; either way nothing is written
// where it was started.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "own_named_objects.h"
#include "program_folders.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::readFile;
using program_folders::copyInto;
using program_folders::makeDeepFolder;
using program_folders::namesIn;
using program_folders::startFrom;

constexpr uid_t kOther = 65534;  // nobody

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
