// Library files of ours, read as data: each load is the library its file holds, a handle never
// names a later library, nothing of a library can be called, and a file that someone other than
// root or this program's user could have changed or pointed elsewhere is never read.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The library's name for itself: a resource that each build of it holds.
std::string identity(HMODULE library) {
  HRSRC found = FindResourceW(library, L"IDENTITY", L"TEXT");
  if (found == nullptr) return "(no identity)";
  const char* text = static_cast<const char*>(LockResource(LoadResource(library, found)));
  return std::string(text, SizeofResource(library, found));
}

std::filesystem::path programDirectory() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

TEST(FileLibrary, EachLoadIsTheLibraryOfItsFile) {
  struct Case {
    const char* first;
    bool freedBefore;  // the first is freed before the second loads
    const char* second;
  } cases[] = {
      {"first", false, "second"},
      {"second", false, "first"},
      {"first", true, "second"},
      // The same file once more after its last unload: a new library, never the old handle.
      {"first", true, "first"},
      // Its relative relocations packed (DT_RELR): the table's pointers are the words themselves.
      {"packed", false, "first"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.first) + (c.freedBefore ? ", freed, then " : ", then ") + c.second;
    HMODULE first = LoadLibraryA((std::string("module-test-") + c.first).c_str());
    ASSERT_NE(first, nullptr) << what << ": " << GetLastError();
    EXPECT_EQ(identity(first), c.first) << what;
    if (c.freedBefore) {
      EXPECT_TRUE(FreeLibrary(first)) << what;
      SetLastError(0);
      EXPECT_EQ(FindResourceW(first, L"IDENTITY", L"TEXT"), nullptr) << what;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << what;
    }

    HMODULE second = LoadLibraryA((std::string("module-test-") + c.second).c_str());
    ASSERT_NE(second, nullptr) << what << ": " << GetLastError();
    EXPECT_NE(second, first) << what;
    EXPECT_EQ(identity(second), c.second) << what;
    if (!c.freedBefore) {
      EXPECT_EQ(identity(first), c.first) << what;
      EXPECT_TRUE(FreeLibrary(first)) << what;
    }
    // The same file again, by its full path: the library already loaded.
    const std::string path = (programDirectory() / (std::string("module-test-") + c.second + ".dll")).string();
    EXPECT_EQ(LoadLibraryA(path.c_str()), second) << what;
    EXPECT_TRUE(FreeLibrary(second)) << what;
    EXPECT_EQ(identity(second), c.second) << what;
    EXPECT_TRUE(FreeLibrary(second)) << what;
  }
}

// As a library loaded as a data file on Windows: it has nothing to call.
TEST(FileLibrary, NothingOfItCanBeCalled) {
  HMODULE library = LoadLibraryA("module-test-first");
  ASSERT_NE(library, nullptr) << GetLastError();
  for (const char* name : {"harlune_resource_table", "_init", "_fini", ""}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(library, name), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << name;
  }
  EXPECT_TRUE(FreeLibrary(library));
}

class ChangeableLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/harlune-changeable-lib-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::copy_file(programDirectory() / "module-test-first.dll", path());
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0700);
    std::filesystem::remove_all(dir_);
  }
  std::string path() const { return (dir_ / "changeable.dll").string(); }

  // Refused as access denied, with the log line that says why.
  void expectRefused(const std::string& why) {
    SetLastError(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadLibraryA(path().c_str()), nullptr) << why;
    const DWORD error = GetLastError();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << why;
    EXPECT_NE(log.find("module: " + path() + " is not loaded: " + why), std::string::npos) << log;
  }

  void expectLoaded() {
    HMODULE library = LoadLibraryA(path().c_str());
    ASSERT_NE(library, nullptr) << GetLastError();
    EXPECT_EQ(identity(library), "first");
    EXPECT_TRUE(FreeLibrary(library));
  }

  std::filesystem::path dir_;
};

TEST_F(ChangeableLibrary, WritableByGroupOrOthersIsRefused) {
  const struct {
    mode_t mode;
    const char* why;
  } cases[] = {
      {0664, "group or others may write it (mode 0664)"},
      {0646, "group or others may write it (mode 0646)"},
      {0777, "group or others may write it (mode 0777)"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(path().c_str(), c.mode), 0);
    expectRefused(c.why);
  }
  for (mode_t sound : {0644, 0755, 0400}) {
    ASSERT_EQ(chmod(path().c_str(), sound), 0);
    expectLoaded();
  }
}

// Whoever may add or replace entries in the folder may put any file at the library's name.
TEST_F(ChangeableLibrary, AFolderOthersMayChangeIsNotReadFrom) {
  ASSERT_EQ(chmod(path().c_str(), 0644), 0);
  const struct {
    mode_t mode;
    const char* why;
  } cases[] = {
      {0770, "group or others may write its folder (mode 0770)"},
      {0777, "group or others may write its folder (mode 0777)"},
      {01777, "group or others may write its folder (mode 1777)"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(dir_.c_str(), c.mode), 0);
    expectRefused(c.why);
  }
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  expectLoaded();
}

TEST_F(ChangeableLibrary, OwnedByAnotherUserIsRefused) {
  ASSERT_EQ(chmod(path().c_str(), 0644), 0);
  const uid_t other = geteuid() == 4242 ? 4243 : 4242;
  if (chown(path().c_str(), other, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "giving a file to another user needs root";
  expectRefused("it belongs to user " + std::to_string(other) + ", neither root nor this program's user");
  ASSERT_EQ(chown(path().c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chown(dir_.c_str(), other, static_cast<gid_t>(-1)), 0);
  expectRefused("its folder belongs to user " + std::to_string(other) + ", neither root nor this program's user");
  ASSERT_EQ(chown(dir_.c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
  expectLoaded();
}

// A link is not followed, wherever it points: to a sound library of ours, or to a folder.
TEST_F(ChangeableLibrary, ALinkIsNotFollowed) {
  ASSERT_EQ(chmod(path().c_str(), 0644), 0);
  const std::string sound = (dir_ / "sound.dll").string();
  ASSERT_EQ(rename(path().c_str(), sound.c_str()), 0);
  ASSERT_EQ(symlink(sound.c_str(), path().c_str()), 0);
  expectRefused("it is a link, which is not followed");
  ASSERT_EQ(unlink(path().c_str()), 0);

  const std::filesystem::path inner = dir_ / "inner";
  std::filesystem::create_directory(inner);
  ASSERT_EQ(rename(sound.c_str(), (inner / "changeable.dll").c_str()), 0);
  const std::filesystem::path linked = dir_ / "linked";
  std::filesystem::create_directory_symlink(inner, linked);
  const std::string throughLink = (linked / "changeable.dll").string();
  testing::internal::CaptureStderr();
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA(throughLink.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("its folder is a link, which is not followed"), std::string::npos) << log;
}

// A program that cannot name its own file (no /proc, here) knows no folder of its own: a bare
// name then loads nothing, neither from the root of the file system nor from where it was
// started, though a sound library lies in both its folder and the current one.
TEST(FileLibrary, NoneWhenTheProgramCannotNameItsOwnFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace of its own";
  char pattern[] = "/tmp/harlune-unnamed-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path top = pattern;
  ASSERT_EQ(chmod(top.c_str(), 0755), 0);
  std::filesystem::copy_file(OWN_FOLDER_PEER, top / "peer");
  std::filesystem::copy_file(programDirectory() / "module-test-first.dll", top / "module-test-first.dll");
  for (const bool procMounted : {true, false}) {
    SCOPED_TRACE(procMounted ? "/proc in place" : "/proc hidden");
    const std::filesystem::path said = top / "said";
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(top.c_str()) != 0) _exit(126);
      if (!procMounted && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                           mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0)) {
        _exit(125);
      }
      execl((top / "peer").c_str(), "peer", "load", "module-test-first", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::ifstream in(said);
    const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 125) << status << "\n" << told;
    if (procMounted) {
      EXPECT_EQ(told, "ok\n");
    } else {
      EXPECT_NE(told.find("load: error 126"), std::string::npos) << told;
      EXPECT_NE(told.find("module-test-first is not loaded: the program's own folder is not known"), std::string::npos)
          << told;
    }
  }
  std::filesystem::remove_all(top);
}

}  // namespace
