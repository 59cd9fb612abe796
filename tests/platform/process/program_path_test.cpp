// Our stand-in for a system program is taken from beside the running program only when no other
// user can change that folder or the stand-in itself. A probe program copied into folders of the
// test's making says what it would run, started from a folder that holds planted programs.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <windows.h>

#include "program_path.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;  // nobody

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StandIn, OnlyFromAProgramFolderNoOtherUserCanChange) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  char pattern[] = "/tmp/program-path-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path top = pattern;
  // Where the probe is started from: the system's net shell planted under every name it has.
  const fs::path start = top / "start";
  fs::create_directories(start / "C:/Windows/system32");
  for (const fs::path& at : {start / "C:/Windows/system32/netsh.exe", start / "netsh.exe", start / "netsh"}) {
    std::ofstream(at) << "#!/bin/sh\n";
    fs::permissions(at, fs::perms(0755));
  }

  enum class Netsh { kOurs, kOthers, kWritable, kLink, kNone };
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    Netsh netsh;
    DWORD error;  // 0: our netsh beside the probe runs
  } cases[] = {
      {"its own folder", 0755, 0, Netsh::kOurs, ERROR_SUCCESS},
      {"a folder everyone may change", 0777, 0, Netsh::kOurs, ERROR_ACCESS_DENIED},
      {"a folder its group may change", 0775, 0, Netsh::kOurs, ERROR_ACCESS_DENIED},
      {"another user's folder", 0755, kOther, Netsh::kOurs, ERROR_ACCESS_DENIED},
      {"another user's netsh", 0755, 0, Netsh::kOthers, ERROR_ACCESS_DENIED},
      {"a netsh others may write", 0755, 0, Netsh::kWritable, ERROR_ACCESS_DENIED},
      {"a link at netsh's name", 0755, 0, Netsh::kLink, ERROR_ACCESS_DENIED},
      {"no netsh", 0755, 0, Netsh::kNone, ERROR_FILE_NOT_FOUND},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = top / ("program" + std::to_string(n++));
    fs::create_directory(folder);
    fs::copy_file(PROGRAM_PATH_PROBE, folder / "probe");
    const fs::path netsh = folder / "netsh";
    if (c.netsh == Netsh::kLink) {
      fs::create_symlink(NETSH_PROGRAM, netsh);
    } else if (c.netsh != Netsh::kNone) {
      fs::copy_file(NETSH_PROGRAM, netsh);
      fs::permissions(netsh, fs::perms(c.netsh == Netsh::kWritable ? 0777 : 0755));
      if (c.netsh == Netsh::kOthers) {
        ASSERT_EQ(chown(netsh.c_str(), kOther, kOther), 0);
      }
    }
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);

    const std::string expected =
        c.error == ERROR_SUCCESS ? netsh.string() : "error " + std::to_string(static_cast<unsigned long>(c.error));
    const fs::path said = top / "said";
    ASSERT_EQ(system(("cd '" + start.string() + "' && PATH=:.:$PATH '" + (folder / "probe").string() +
                      "' 'C:\\Windows\\system32\\netsh.exe' netsh.exe 'Windows\\system32\\netsh.exe' > '" +
                      said.string() + "'")
                         .c_str()),
              0);
    EXPECT_EQ(readFile(said), expected + "\n" + expected + "\n" + expected + "\n");
  }
  fs::remove_all(top);
}

}  // namespace

// A bare name is taken from PATH, and an absolute path taken, only where no other user can
// change the program, nor any folder or link on the way to it (they could point the name at any
// program); the path free of links is what runs.
TEST(SearchPath, OnlyAProgramNoOtherUserCanChange) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  char pattern[] = "/tmp/search-path-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path top = pattern;
  ASSERT_EQ(chmod(top.c_str(), 0755), 0);
  const auto folder = [&](const char* name, mode_t mode, uid_t owner) {
    const fs::path at = top / name;
    fs::create_directories(at);
    EXPECT_EQ(chmod(at.c_str(), mode), 0);
    EXPECT_EQ(chown(at.c_str(), owner, owner), 0);
    return at;
  };
  const auto program = [](const fs::path& at, mode_t mode, uid_t owner) {
    std::ofstream(at) << "#!/bin/sh\n";
    EXPECT_EQ(chmod(at.c_str(), mode), 0);
    EXPECT_EQ(chown(at.c_str(), owner, owner), 0);
  };
  const fs::path sound = folder("sound", 0755, 0);
  program(sound / "tool", 0755, 0);
  program(sound / "theirs", 0755, kOther);
  program(sound / "writable", 0757, 0);
  const fs::path others = folder("others", 0755, kOther);
  program(others / "tool", 0755, 0);
  fs::create_symlink(others / "tool", sound / "link-out");
  fs::create_symlink(sound / "tool", others / "link-in");
  fs::create_directory_symlink(sound, others / "folder-link");
  fs::create_directory_symlink(".", sound / "self");
  const fs::path sticky = folder("sticky", 01777, 0);
  program(sticky / "tool", 0755, 0);
  fs::create_symlink(sound / "tool", sticky / "their-link");
  EXPECT_EQ(lchown((sticky / "their-link").c_str(), kOther, kOther), 0);

  struct Case {
    const char* name;
    std::string path;
    const char* program;
    std::string runs;  // empty: not found
  } cases[] = {
      {"a sound folder", sound.string(), "tool", (sound / "tool").string()},
      {"another user's program in it", sound.string(), "theirs", ""},
      {"a program others may write", sound.string(), "writable", ""},
      {"a link out of it to another user's folder", sound.string(), "link-out", ""},
      {"another user's link into a sound folder", others.string(), "link-in", ""},
      {"another user's link to a sound folder", (others / "folder-link").string(), "tool", ""},
      {"a sound link to a sound folder", (sound / "self").string(), "tool", (sound / "tool").string()},
      {"root's program under a sticky folder", sticky.string(), "tool", (sticky / "tool").string()},
      {"another user's link in a sticky folder", sticky.string(), "their-link", ""},
      {"an entry of another user's before a sound one", others.string() + ":" + sound.string(), "tool",
       (sound / "tool").string()},
  };
  const char* saved = getenv("PATH");
  const std::string savedPath = saved ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("PATH", c.path.c_str(), 1);
    std::string found;
    const DWORD error = platform::resolveProgram(c.program, &found);
    EXPECT_EQ(error, c.runs.empty() ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(found, c.runs);
    // The same program named by its absolute path meets the same rule.
    if (c.path.find(':') != std::string::npos) continue;
    found.clear();
    const DWORD absolute = platform::resolveProgram(c.path + "/" + c.program, &found);
    EXPECT_EQ(absolute, c.runs.empty() ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(found, c.runs);
  }
  // Nothing at an absolute path, and a program of root's in a sound folder by a Windows path.
  std::string found;
  EXPECT_EQ(platform::resolveProgram((sound / "missing").string(), &found), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::string windowsPath = (sound / "tool").string();
  for (char& ch : windowsPath) {
    if (ch == '/') ch = '\\';
  }
  EXPECT_EQ(platform::resolveProgram(windowsPath, &found), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(found, (sound / "tool").string());
  setenv("PATH", savedPath.c_str(), 1);
  fs::remove_all(top);
}
