#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <string>

#include "ApplicationDir.h"

namespace {

using LOOM::GetApplicationDir;

TEST(ApplicationDir, IsTheProgramsDirectoryWithoutATrailingSeparator) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    const std::string path(exe, static_cast<size_t>(n));
    const std::string dir = path.substr(0, path.find_last_of('/'));
    const std::wstring expected(dir.begin(), dir.end());
    EXPECT_EQ(std::wstring(GetApplicationDir(nullptr)), expected);
    EXPECT_EQ(std::wstring(GetApplicationDir(GetModuleHandleW(nullptr))), expected);
}

TEST(ApplicationDir, ANameWithoutADirectoryOrNoNameGivesNothing) {
    // A library of the platform's table is named without a directory.
    EXPECT_EQ(GetApplicationDir(GetModuleHandleW(L"user32")).GetLength(), 0);
    EXPECT_EQ(GetApplicationDir(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x1234))).GetLength(), 0);
}

// A program deeper than the first buffer holds still gets its whole directory.
TEST(ApplicationDir, ALongPathIsNotCutShort) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    char base[] = "/tmp/loom-appdir-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    std::string dir = base;
    while (dir.size() < 300) {
        dir += "/" + std::string(40, 'd');
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
    // A copy of this test program, run there for the first test alone.
    const std::string copy = dir + "/appdir_probe";
    ASSERT_EQ(system(("cp '" + std::string(exe) + "' '" + copy + "'").c_str()), 0);
    const std::string command = "'" + copy + "' --gtest_filter=ApplicationDir.IsTheProgramsDirectory* >/dev/null 2>&1";
    EXPECT_EQ(system(command.c_str()), 0) << copy;
    ASSERT_EQ(system(("rm -rf '" + std::string(base) + "'").c_str()), 0);
}

}  // namespace
