// The current folder: set and read back, and the program's own folder entered as the folder it
// was started from, not as a folder its name in wide text may lead to.
#include <windows.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "thread_state.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;  // nobody

// The executable's folder becomes the current one at start-up; a bad path leaves it alone.
TEST(CurrentDirectory, SetAndReadBackWithEitherSeparator) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  char pattern[] = "/tmp/harlune-cwd-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  std::wstring wide(folder.begin(), folder.end());
  std::wstring backslashed = wide;
  for (wchar_t& c : backslashed) {
    if (c == L'/') c = L'\\';
  }
  ASSERT_TRUE(SetCurrentDirectoryW(backslashed.c_str()));
  wchar_t buffer[4096];
  EXPECT_EQ(GetCurrentDirectoryW(4096, buffer), wide.size());
  EXPECT_EQ(std::wstring(buffer), wide);
  EXPECT_EQ(GetCurrentDirectoryW(3, buffer), wide.size() + 1) << "the size it needs, terminator included";

  EXPECT_FALSE(SetCurrentDirectoryW((wide + L"/missing").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  FILE* file = fopen((folder + "/plain").c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  EXPECT_FALSE(SetCurrentDirectoryW((wide + L"/plain").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(SetCurrentDirectoryW(L""));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetCurrentDirectoryW(4096, buffer), wide.size()) << "unchanged after the failures";

  ASSERT_EQ(chdir(before), 0);
  remove((folder + "/plain").c_str());
  rmdir(folder.c_str());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The peer copied into `folder`, run from `start`; what it says.
std::string runPeerIn(const fs::path& folder, const fs::path& start) {
  fs::copy_file(OWN_FOLDER_PEER, folder / "peer");
  const fs::path said = start / "said";
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || dup2(out, 1) < 0 || chdir(start.c_str()) != 0) _exit(126);
    execl((folder / "peer").c_str(), "peer", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return readFile(said);
}

// Another user's look-alike beside the program's folder: where a name rebuilt from its wide
// text would lead. The program enters its own all the same.
TEST(CurrentDirectory, TheProgramsFolderIsTheOneItWasStartedFrom) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
  char pattern[] = "/tmp/harlune-own-folder-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path top = pattern;
  ASSERT_EQ(chmod(top.c_str(), 0755), 0);
  struct Case {
    const char* name;
    const char* mine;
    const char* theirs;
    bool theirsIsLink;  // to a folder of root's
  } cases[] = {
      {"a \\ in a name", "B/x\\y", "B/x/y", false},
      {"a byte that is not UTF-8", "inst\xff", "inst\xef\xbf\xbd", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path base = top / std::to_string(n++);
    const fs::path mine = base / c.mine;
    const fs::path theirs = base / c.theirs;
    const fs::path rootFolder = base / "root-folder";
    fs::create_directories(mine);
    fs::create_directories(rootFolder);
    if (c.theirsIsLink) {
      fs::create_directory_symlink(rootFolder, theirs);
      ASSERT_EQ(lchown(theirs.c_str(), kOther, kOther), 0);
    } else {
      fs::create_directories(theirs);
      ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
    }
    // Another user may change the folder above both.
    ASSERT_EQ(chmod(theirs.parent_path().c_str(), 0777), 0);

    EXPECT_EQ(runPeerIn(mine, base), "ok\n");
    EXPECT_TRUE(fs::exists(mine / "entered"));
    EXPECT_FALSE(fs::exists(theirs / "entered"));
    EXPECT_FALSE(fs::exists(rootFolder / "entered"));
  }
  fs::remove_all(top);
}

// An upgrade writes a new copy beside the running program and renames it over the program's
// file: the folder is still the program's, entered as before, and the program is still named
// by the path it ran from.
TEST(CurrentDirectory, AProgramReplacedWhileItRunsStillEntersItsFolder) {
  char pattern[] = "/tmp/harlune-replaced-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  const fs::path peer = folder / "peer";
  fs::copy_file(OWN_FOLDER_PEER, peer);
  const fs::path said = folder / "said";
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || dup2(out, 1) < 0 || dup2(input[0], 0) < 0) _exit(126);
    execl(peer.c_str(), "peer", "wait", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  // Replaced only once it runs from it.
  const std::string running = "/proc/" + std::to_string(pid) + "/exe";
  ASSERT_TRUE(pollUntil([&] {
    std::error_code error;
    return fs::read_symlink(running, error) == peer;
  }));
  fs::copy_file(OWN_FOLDER_PEER, folder / "peer.new");
  ASSERT_EQ(rename((folder / "peer.new").c_str(), peer.c_str()), 0);
  ASSERT_EQ(write(input[1], "\n", 1), 1);
  close(input[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(readFile(said), "ok\n" + peer.string() + "\n");
  EXPECT_TRUE(fs::exists(folder / "entered"));
  fs::remove_all(folder);
}

}  // namespace
