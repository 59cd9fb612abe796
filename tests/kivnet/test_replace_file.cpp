// Replacing a file's contents through a temporary file beside it.
#include "kivnet/replace_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "temp_dir.h"

namespace {

TEST(ReplaceFile, ReplacesAnExistingFileEveryTime) {
  kivtest::TempDir dir;
  const std::string path = dir.file("dns.cfg");
  kivtest::writeBytes(path, "old");
  for (const char* contents : {"first", "second", ""}) {
    ASSERT_TRUE(kiv::replaceFileContents(path, contents));
    EXPECT_EQ(kivtest::readBytes(path), contents);
    EXPECT_FALSE(kivtest::fileExists(path + ".tmp"));
  }
}

// A crash after the temporary file was written but before it was moved leaves it behind:
// the file itself is still the old one, and the next save goes through.
TEST(ReplaceFile, ATemporaryFileLeftByACrashHarmsNothing) {
  kivtest::TempDir dir;
  const std::string path = dir.file("brimsel.cfg");
  kivtest::writeBytes(path, "old");
  kivtest::writeBytes(path + ".tmp", "half of the n");
  EXPECT_EQ(kivtest::readBytes(path), "old");
  const std::wstring wide(path.begin(), path.end());
  ASSERT_TRUE(kiv::replaceFileContents(wide, "new"));
  EXPECT_EQ(kivtest::readBytes(path), "new");
  EXPECT_FALSE(kivtest::fileExists(path + ".tmp"));
}

TEST(ReplaceFile, AFailedSaveKeepsTheOldFileAndTellsWhy) {
  kivtest::TempDir dir;
  const std::string path = dir.file("lastdns.cfg");
  kivtest::writeBytes(path, "old");
  ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0700), 0);
  EXPECT_FALSE(kiv::replaceFileContents(path, "new"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(kivtest::readBytes(path), "old");

  EXPECT_FALSE(kiv::replaceFileContents(dir.file("missing/dns.cfg"), "new"));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

}  // namespace
