#include <unistd.h>

#include <fwpmu.h>

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
