// Opening a page hands the opener none of the program's descriptors: a browser started
// while connected must not keep the DNS block's socket (or any other) alive after we end.
// And it gets the umask the program found at its start, not the program's private one.
#include <shellapi.h>

#include <platform/access_mode.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr int kProbeFd = 57;

// The opener's line, looked for every 10 ms; the bound (30 s) only ends the wait for an opener
// that never ran.
std::string readWhenWritten(const std::string& path) {
  for (int i = 0; i < 3000; ++i) {
    std::ifstream in(path);
    std::string line;
    if (in && std::getline(in, line) && !line.empty()) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "no answer from the opener";
}

TEST(ShellExecute, TheOpenerInheritsNoDescriptorOfOursAndTheStartingUmask) {
  // As the program starts: a umask of the user's, then the program's private one.
  const mode_t before = umask(0027);
  platform::usePrivateDefaultAccess();
  char folder[] = "/tmp/harlune-shellexec-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string dir = folder;
  const std::string opener = dir + "/xdg-open";
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\n"
              "if [ -e /proc/$$/fd/" << kProbeFd << " ]; then r=inherited; else r=closed; fi\n"
              "echo $r $(umask) > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n";
  }
  ASSERT_EQ(0, chmod(opener.c_str(), 0700));

  // A descriptor without close-on-exec, as a library's own socket may be.
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(kProbeFd, dup2(fd, kProbeFd));
  close(fd);
  ASSERT_EQ(0, fcntl(kProbeFd, F_GETFD) & FD_CLOEXEC);

  const char* oldPath = getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
  const std::string answer = dir + "/answer";
  const std::wstring target(answer.begin(), answer.end());
  HINSTANCE result = ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  setenv("PATH", savedPath.c_str(), 1);

  EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
  EXPECT_EQ("closed 0027", readWhenWritten(answer));
  umask(before);
  close(kProbeFd);
  unlink(answer.c_str());
  unlink(opener.c_str());
  rmdir(folder);
}

}  // namespace
