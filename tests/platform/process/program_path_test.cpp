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
