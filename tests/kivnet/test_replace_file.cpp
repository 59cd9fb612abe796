// Replacing a file's contents through a temporary file beside it.
#include "kivnet/replace_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "temp_dir.h"

namespace {

TEST(ReplaceFile, ReplacesAnExistingFileEveryTime) {
  kivtest::TempDir dir;
  const std::string path = dir.file("dns.cfg");
  kivtest::writeBytes(path, "old");
  for (const char* contents : {"first", "second", ""}) {
    ASSERT_TRUE(kiv::replaceFileContents(path, contents));
    EXPECT_EQ(kivtest::readBytes(path), contents);
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
    EXPECT_EQ(entry.path().filename(), "dns.cfg") << "left behind: " << entry.path();
  }
}

// A file or a link already at a temporary name (a crash's leftover, or planted) is neither
// written nor followed: the save goes through beside it, and it stays as it was.
TEST(ReplaceFile, WhatLiesAtATemporaryNameIsLeftAlone) {
  kivtest::TempDir dir;
  const std::string path = dir.file("brimsel.cfg");
  kivtest::writeBytes(path, "old");
  kivtest::writeBytes(path + ".tmp", "half of the n");
  kivtest::writeBytes(dir.file("victim"), "untouched");
  ASSERT_EQ(symlink(dir.file("victim").c_str(), (path + ".link.tmp").c_str()), 0);
  const std::wstring wide(path.begin(), path.end());
  ASSERT_TRUE(kiv::replaceFileContents(wide, "new"));
  EXPECT_EQ(kivtest::readBytes(path), "new");
  EXPECT_EQ(kivtest::readBytes(path + ".tmp"), "half of the n");
  EXPECT_EQ(kivtest::readBytes(dir.file("victim")), "untouched");
}

TEST(ReplaceFile, AFailedSaveKeepsTheOldFileAndTellsWhy) {
  kivtest::TempDir dir;
  // A folder where the file should be cannot be replaced; what it holds stays, and the
  // temporary file is taken away again.
  const std::string path = dir.file("lastdns.cfg");
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  kivtest::writeBytes(path + "/inside", "old");
  EXPECT_FALSE(kiv::replaceFileContents(path, "new"));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(kivtest::readBytes(path + "/inside"), "old");
  for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
    EXPECT_EQ(entry.path().filename(), "lastdns.cfg") << "left behind: " << entry.path();
  }

  EXPECT_FALSE(kiv::replaceFileContents(dir.file("missing/dns.cfg"), "new"));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

}  // namespace
