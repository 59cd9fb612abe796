// The program as a user starts it: a second start while one runs shows its message and ends
// with 0, before it reads or writes anything next to itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "app/constants.h"

namespace {

std::string runAndCollect(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

TEST(Program, ASecondStartShowsItsMessageAndEndsWithZeroWithoutTouchingTheConfiguration) {
  // This process stands for the program already running: it holds the program's mutex.
  HANDLE running = CreateMutexW(nullptr, FALSE, singleInstanceMutexName);
  ASSERT_NE(running, nullptr);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(running);
    GTEST_SKIP() << "a Harlune program runs on this computer already";
  }

  char pattern[] = "/tmp/harlune-second-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  // Without the system resource library the program shows the system's message box, which
  // without a display answers by itself and logs its text.
  std::filesystem::copy_file(HARLUNE_PROGRAM, folder / "harlune");
  int status = -1;
  const std::string output =
      runAndCollect("cd '" + folder.string() + "' && env -u DISPLAY timeout 30 ./harlune 2>&1", &status);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("app_single_instance"), std::string::npos) << output;
  EXPECT_NE(output.find("app_error_title"), std::string::npos) << output;

  // Nothing but the program itself: no configuration file, no address cache.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++entries;
    EXPECT_EQ(entry.path().filename(), "harlune");
  }
  EXPECT_EQ(entries, 1);

  // Once the first program ends, a start is no longer refused.
  CloseHandle(running);
  HANDLE again = CreateMutexW(nullptr, FALSE, singleInstanceMutexName);
  EXPECT_NE(again, nullptr);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
  std::filesystem::remove_all(folder);
}

}  // namespace
