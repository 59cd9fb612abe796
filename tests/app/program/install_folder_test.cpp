// The program installed in folders whose names do not survive a round trip through wide text, or
// are long, each beside another user's look-alike: the folder the name would lead to if it were
// rebuilt from text, holding that user's "app.log" open to everyone (or a link of theirs to a
// folder of root's). The program runs in its own folder, or ends with its message; nothing is
// written anywhere else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "own_named_objects.h"
#include "program_folders.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::readFile;

constexpr uid_t kOther = 65534;  // nobody

enum class Shape { kBackslash, kNotUtf8, kNewline, kLong };

struct Case {
  const char* name;
  Shape shape;
  size_t length;  // kLong: of the program's folder's path, at least
  bool runs;      // else it ends with its message
};

// The other user's look-alike: a folder of theirs with their log that anyone may write, or
// (`link`) their link to `target`, a folder of root's.
struct LookAlike {
  fs::path path;
  fs::path target;  // empty: a folder of theirs
};

void giveAway(const fs::path& path) { ASSERT_EQ(lchown(path.c_str(), kOther, kOther), 0) << path; }

void makeTheirFolder(const fs::path& path) {
  fs::create_directories(path);
  const fs::path log = path / "app.log";
  { std::ofstream created(log); }
  ASSERT_EQ(chmod(log.c_str(), 0666), 0);
  giveAway(log);
  giveAway(path);
}

// The program's folder (its descriptor, -1 on failure) and the look-alike beside it.
int makeFolders(const Case& c, const fs::path& top, LookAlike* theirs) {
  fs::path mine;
  switch (c.shape) {
    case Shape::kBackslash: {
      // Root's folder "x\y" in a folder another user may change, where they made "x/y".
      const fs::path shared = top / "B";
      fs::create_directory(shared);
      chmod(shared.c_str(), 0777);
      mine = shared / "x\\y";
      theirs->path = shared / "x" / "y";
      makeTheirFolder(theirs->path);
      giveAway(shared / "x");
      break;
    }
    case Shape::kNotUtf8:
      // The byte 0xff read as text is U+FFFD, whose own bytes name the other user's link.
      mine = top / "inst\xff";
      theirs->path = top / "inst\xef\xbf\xbd";
      theirs->target = top / "roots";
      fs::create_directory(theirs->target);
      fs::create_directory_symlink(theirs->target, theirs->path);
      giveAway(theirs->path);
      break;
    case Shape::kNewline:
      mine = top / "inst\nall";
      theirs->path = top / "inst";
      makeTheirFolder(theirs->path);
      break;
    case Shape::kLong: {
      std::string path;
      const int fd = program_folders::makeDeepFolder(top, c.length, &path);
      // Their folder where the path would end if it were cut short (within a name of the
      // program's path, beside the folder of that name).
      size_t cut = c.length < 1000 ? 259 : 4000;
      while (fs::exists(path.substr(0, cut))) --cut;
      theirs->path = path.substr(0, cut);
      makeTheirFolder(theirs->path);
      return fd;
    }
  }
  fs::create_directory(mine);
  chmod(mine.c_str(), 0755);
  return open(mine.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool holds(int folder, const char* name) {
  struct stat st{};
  return fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

TEST(Program, ItRunsInTheFolderItIsInstalledInAndWritesNothingElsewhere) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user and for namespaces";
  const Case cases[] = {
      {"a \\ in a name", Shape::kBackslash, 0, true},
      {"a byte that is not UTF-8", Shape::kNotUtf8, 0, true},
      {"a newline in a name", Shape::kNewline, 0, true},
      {"a path of 300 characters", Shape::kLong, 300, true},
      {"a path of 5,000 characters", Shape::kLong, 5000, false},
  };
  for (const Case& c : cases) {
    const bool ran = withOwnNamedObjects(CLONE_NEWNET, [&] {
      SCOPED_TRACE(c.name);
      char pattern[] = "/tmp/harlune-installed-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      const fs::path top = pattern;
      ASSERT_EQ(chmod(top.c_str(), 0777), 0);
      LookAlike theirs;
      const int folder = makeFolders(c, top, &theirs);
      ASSERT_GE(folder, 0);
      ASSERT_TRUE(program_folders::copyInto(folder, HARLUNE_PROGRAM, "harlune"));
      const std::set<std::string> theirNames = program_folders::namesIn(theirs.path);

      // Started from a folder of the other user's too.
      const fs::path start = top / "start";
      fs::create_directory(start);
      giveAway(start);
      const fs::path log = top / "run.log";
      const pid_t pid = program_folders::startFrom(folder, start, log);
      ASSERT_GT(pid, 0);
      program_run::waitForOutput(pid, log, "[LANG_INIT]");
      const program_run::Ending ending = program_run::endProgram(pid);
      const std::string told = readFile(log);

      EXPECT_EQ(program_folders::namesIn(theirs.path), theirNames) << told;
      if (theirs.target.empty()) {
        EXPECT_EQ(fs::file_size(theirs.path / "app.log"), 0u) << "the program wrote into the other user's log\n" << told;
      } else {
        EXPECT_TRUE(fs::is_empty(theirs.target)) << "the program wrote through the other user's link\n" << told;
      }
      EXPECT_TRUE(fs::is_empty(start)) << told;
      if (c.runs) {
        EXPECT_FALSE(ending.byItself) << ending.text() << "\n" << told;
        EXPECT_NE(told.find("[LANG_INIT]"), std::string::npos) << "the login window opens\n" << told;
        EXPECT_EQ(told.find("is not its own"), std::string::npos) << told;
        EXPECT_TRUE(holds(folder, "app.log")) << "the engine's log lies beside the program\n" << told;
        EXPECT_TRUE(holds(folder, "brimsel.cfg")) << "the configuration lies beside the program\n" << told;
      } else {
        EXPECT_TRUE(ending.byItself && WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 1)
            << ending.text() << "\n" << told;
        EXPECT_NE(told.find("Brimsel cannot open the folder it is installed in"), std::string::npos) << told;
        EXPECT_FALSE(holds(folder, "app.log")) << told;
        EXPECT_FALSE(holds(folder, "brimsel.cfg")) << told;
      }
      close(folder);
    });
    if (!ran) GTEST_SKIP() << "no mount and network namespaces of its own can be made here";
  }
}

}  // namespace
