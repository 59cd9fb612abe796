// Library files of ours: each load is the library its file holds, and a file that someone
// other than root or this program's user could have changed is never loaded.
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

template <class F>
F* function(HMODULE library, const char* name) {
  return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// The library's name for itself, counted by the C library it calls.
std::string identity(HMODULE library) {
  auto name = function<const char*()>(library, "libraryIdentity");
  auto length = function<size_t()>(library, "libraryIdentityLength");
  if (name == nullptr || length == nullptr) return "(no libraryIdentity)";
  return std::string(name(), length());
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
      // Still mapped after its last unload: its name with the loader must not pass on.
      {"lasting", true, "second"},
      {"lasting", true, "first"},
      {"packed", false, "first"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.first) + (c.freedBefore ? ", freed, then " : ", then ") + c.second;
    HMODULE first = LoadLibraryA((std::string("module-test-") + c.first).c_str());
    ASSERT_NE(first, nullptr) << what << ": " << GetLastError();
    EXPECT_EQ(identity(first), c.first) << what;
    if (c.freedBefore) {
      EXPECT_TRUE(FreeLibrary(first)) << what;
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

class ChangeableLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/harlune-changeable-lib-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::copy_file(programDirectory() / "module-test-first.dll", path());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path() const { return (dir_ / "changeable.dll").string(); }

  // Refused as access denied, with the log line that says why.
  void expectRefused(const std::string& why) {
    SetLastError(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadLibraryA(path().c_str()), nullptr);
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

TEST_F(ChangeableLibrary, OwnedByAnotherUserIsRefused) {
  ASSERT_EQ(chmod(path().c_str(), 0644), 0);
  const uid_t other = geteuid() == 4242 ? 4243 : 4242;
  if (chown(path().c_str(), other, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "giving a file to another user needs root";
  expectRefused("it belongs to user " + std::to_string(other) + ", neither root nor this program's user");
  ASSERT_EQ(chown(path().c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
  expectLoaded();
}

}  // namespace
