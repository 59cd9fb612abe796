// Another user's link at the system resource library's name, pointing at a library of root's:
// nothing is read through it. In a folder that others may change the program does not even ask
// for the library, and warns from its own text; in a folder of its own the link is refused. In
// neither case does anything of the target come into the process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "own_named_objects.h"
#include "program_run.h"

namespace {

using program_run::readFile;

constexpr uid_t kOther = 65534;  // nobody

// A system library the program itself never maps.
std::string foreignLibrary() {
  for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/libbz2.so.1.0", "/lib/x86_64-linux-gnu/libbz2.so.1.0"}) {
    if (std::filesystem::exists(candidate)) return std::filesystem::canonical(candidate).string();
  }
  return std::string();
}

TEST(Program, AnotherUsersLinkAtTheResourceLibraryBringsNothingIn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the link to another user and for namespaces";
  const std::string target = foreignLibrary();
  if (target.empty()) GTEST_SKIP() << "no libbz2 on this machine to point the link at";
  const std::string targetName = std::filesystem::path(target).filename().string();
  struct Case {
    const char* name;
    mode_t mode;
    const char* told;  // why the library is not read
  } cases[] = {
      {"a folder everyone may change", 0777, "loom-sys-resource.dll not loaded: the program's folder is not its own"},
      {"a folder of its own", 0755, "loom-sys-resource.dll is not loaded: it is a link, which is not followed"},
  };
  for (const Case& c : cases) {
    const bool ran = withOwnNamedObjects(CLONE_NEWNET, [&] {
      SCOPED_TRACE(c.name);
      char pattern[] = "/tmp/harlune-foreign-lib-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      const std::filesystem::path folder = pattern;
      std::filesystem::copy_file(HARLUNE_PROGRAM, folder / "harlune");
      const std::filesystem::path link = folder / "loom-sys-resource.dll";
      ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
      ASSERT_EQ(lchown(link.c_str(), kOther, kOther), 0);
      ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);

      const std::filesystem::path log = folder / "run.log";
      const pid_t pid = program_run::startProgram(folder, log);
      ASSERT_GT(pid, 0);
      // Once the login window is set up, the resources are long loaded.
      program_run::waitForOutput(pid, log, "[LANG_INIT]");
      const std::string maps = readFile("/proc/" + std::to_string(pid) + "/maps");
      const program_run::Ending ending = program_run::endProgram(pid);
      const std::string told = readFile(log);
      EXPECT_FALSE(ending.byItself) << "the program runs on with its window; it " << ending.text() << "\n" << told;
      ASSERT_NE(told.find("[LANG_INIT]"), std::string::npos) << "the login window opens\n" << told;
      ASSERT_FALSE(maps.empty());
      EXPECT_EQ(maps.find(targetName), std::string::npos) << "the link's target is mapped\n" << maps;
      EXPECT_EQ(maps.find("loom-sys-resource"), std::string::npos) << maps;
      EXPECT_NE(told.find(c.told), std::string::npos) << told;
      if (c.mode == 0777) {
        EXPECT_NE(told.find("Brimsel will not read its settings from there"), std::string::npos)
            << "the warning in the program's own words\n"
            << told;
        EXPECT_EQ(told.find("loom-sys-resource.dll is not loaded"), std::string::npos) << "not even asked for\n" << told;
      }
      chmod(folder.c_str(), 0700);
      std::filesystem::remove_all(folder);
    });
    if (!ran) GTEST_SKIP() << "no mount and network namespaces of its own can be made here";
  }
}

}  // namespace
