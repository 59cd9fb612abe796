#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fwpmu.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_id.h"

namespace {

std::wstring blobText(const FWP_BYTE_BLOB* blob) {
  return std::wstring(reinterpret_cast<const wchar_t*>(blob->data), blob->size / sizeof(wchar_t));
}

TEST(AppId, IsTheProgramFilesResolvedPath) {
  FWP_BYTE_BLOB* id = nullptr;
  ASSERT_EQ(FwpmGetAppIdFromFileName0(L"/bin/../bin/sh", &id), 0u);
  char resolved[4096];
  ASSERT_NE(realpath("/bin/sh", resolved), nullptr);
  const std::string path = resolved;
  EXPECT_EQ(blobText(id), std::wstring(path.begin(), path.end()) + L'\0');
  FwpmFreeMemory0(reinterpret_cast<void**>(&id));
  EXPECT_EQ(id, nullptr);

  // Windows separators name the same file.
  FWP_BYTE_BLOB* same = nullptr;
  ASSERT_EQ(FwpmGetAppIdFromFileName0(L"\\bin\\sh", &same), 0u);
  EXPECT_EQ(blobText(same), std::wstring(path.begin(), path.end()) + L'\0');
  FwpmFreeMemory0(reinterpret_cast<void**>(&same));
}

TEST(AppId, AFileThatIsNotThereHasNone) {
  FWP_BYTE_BLOB* id = nullptr;
  EXPECT_EQ(FwpmGetAppIdFromFileName0(L"/nonexistent/program", &id), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(id, nullptr);
  EXPECT_EQ(FwpmGetAppIdFromFileName0(nullptr, &id), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  FwpmFreeMemory0(nullptr);
}

std::vector<uint8_t> idOfName(const std::wstring& name, DWORD* status) {
  FWP_BYTE_BLOB* blob = nullptr;
  *status = FwpmGetAppIdFromFileName0(name.c_str(), &blob);
  if (*status != ERROR_SUCCESS) return {};
  std::vector<uint8_t> id(blob->data, blob->data + blob->size);
  FwpmFreeMemory0(reinterpret_cast<void**>(&blob));
  return id;
}

std::wstring ownModuleName() {
  std::vector<wchar_t> name(8192);
  const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  return std::wstring(name.data(), n < name.size() ? n : 0);
}

constexpr char kSelfEnv[] = "HARLUNE_APP_ID_TEST_SELF";

// The program's file replaced while it runs, as a package upgrade does (a new copy written beside
// it and renamed over it), then removed: the name the system gives the program now, and the name
// it started from, have the id it had at the start. Played by a copy of this test program in a
// folder of its own, so that the build's file stays as it is.
TEST(AppId, TheRunningProgramKeepsItsOwnWhenItsFileIsReplacedOrRemoved) {
  if (getenv(kSelfEnv) == nullptr) {
    char folder[] = "/tmp/harlune-app-id-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string copy = std::string(folder) + "/program";
    const std::string command = "cp /proc/" + std::to_string(getpid()) + "/exe '" + copy + "' && " + kSelfEnv +
                                "=1 '" + copy + "' --gtest_filter=AppId.TheRunningProgramKeepsItsOwnWhenItsFileIs*";
    const int status = system(command.c_str());
    system(("rm -rf '" + std::string(folder) + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy's checks failed (its output is above)";
    return;
  }

  const std::wstring started = ownModuleName();
  ASSERT_FALSE(started.empty());
  const std::vector<uint8_t> own = platform::ownAppId();
  ASSERT_FALSE(own.empty());
  DWORD status = 0;
  EXPECT_EQ(idOfName(started, &status), own);
  EXPECT_EQ(status, 0u);

  const std::string file(started.begin(), started.end());
  const std::string beside = file + ".new";
  ASSERT_EQ(system(("cp '" + file + "' '" + beside + "'").c_str()), 0);
  ASSERT_EQ(rename(beside.c_str(), file.c_str()), 0);
  const std::wstring replaced = ownModuleName();
  // The module name stays the path the program ran from (the kernel's "(deleted)" mark is not
  // part of it); that path now names the new file, whose id is not taken for the program's.
  EXPECT_EQ(replaced, started);
  EXPECT_EQ(idOfName(replaced, &status), own);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(platform::ownAppId(), own);

  ASSERT_EQ(unlink(file.c_str()), 0);
  EXPECT_EQ(idOfName(ownModuleName(), &status), own);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(idOfName(started, &status), own) << "the name it started from, though nothing is there now";
  EXPECT_EQ(platform::ownAppId(), own);
}

}  // namespace
