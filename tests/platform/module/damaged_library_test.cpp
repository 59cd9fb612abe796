// A resource library cut short or crafted is refused with the error Windows gives for a bad
// image and a log line that says why: its bytes are only read, so the process lives on to start
// without it, within the memory the size bound allows and at once.
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <gtest/gtest.h>

#include "address_space_cap.h"
#include "crafted_libraries.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The bound of a resource library's size; the process needs little beside it.
constexpr size_t kLargestLibrary = size_t{64} << 20;
constexpr size_t kReaderNeeds = size_t{16} << 20;

std::string programDirectory() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
  return exe.substr(0, exe.find_last_of('/'));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DamagedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/harlune-damaged-lib-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    image_ = readFile(programDirectory() + "/module-test-res.dll");
    ASSERT_GT(image_.size(), sizeof(Elf64_Ehdr));
  }
  void TearDown() override {
    unlink(path().c_str());
    rmdir(dir_.c_str());
  }
  std::string path() const { return dir_ + "/damaged-res.dll"; }
  // The bytes, then a hole up to the library's size.
  void write(const crafted::Library& library) {
    {
      std::ofstream out(path(), std::ios::binary | std::ios::trunc);
      out << library.bytes;
    }
    if (library.size > library.bytes.size()) {
      ASSERT_EQ(truncate(path().c_str(), static_cast<off_t>(library.size)), 0);
    }
    ASSERT_EQ(chmod(path().c_str(), 0644), 0);  // whatever the umask: only its owner may write it
  }

  std::string dir_;
  std::string image_;
};

TEST_F(DamagedLibrary, CutOrCraftedCopiesAreABadImage) {
  for (const crafted::Library& c : crafted::damagedCopies(image_)) {
    write(c);
    SetLastError(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadLibraryA(path().c_str()), nullptr) << c.what;
    const DWORD error = GetLastError();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << c.what;
    EXPECT_NE(log.find("module: " + path() + " is not loaded: "), std::string::npos) << c.what << ": " << log;
    EXPECT_NE(log.find(c.refusal), std::string::npos) << c.what << ": " << log;
  }
}

TEST_F(DamagedLibrary, TheWholeCopyLoads) {
  write({"whole", image_, ""});
  HMODULE library = LoadLibraryA(path().c_str());
  ASSERT_NE(library, nullptr) << GetLastError();
  EXPECT_NE(FindResourceW(library, L"SYS_XML_SKIN", L"xml"), nullptr);
  EXPECT_TRUE(FreeLibrary(library));
}

// A file's size is not the bytes it holds: one that says 0 and holds more is read only as far
// as its size, and refused. (A trailing dot: the name has no extension.)
TEST(LibraryFile, MoreBytesThanItsSizeAreRefused) {
  const std::string path = "/proc/" + std::to_string(getpid()) + "/status.";
  struct stat st;
  ASSERT_EQ(stat(path.substr(0, path.size() - 1).c_str(), &st), 0);
  ASSERT_EQ(st.st_size, 0);
  SetLastError(0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
  const DWORD error = GetLastError();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  EXPECT_NE(log.find("is not loaded: it grew while it was read"), std::string::npos) << log;
}

// How a load in a child process under the address-space cap ended.
struct Outcome {
  bool exited = false;  // by itself, within the bound, with no signal
  int code = -1;        // 0: refused as a bad image; 1: loaded; 2: another error; 4: no cap
  std::string log;
  long peakKib = 0;
  std::chrono::milliseconds took{0};
};

// Loads the library in a child that may map only the size bound and what it needs beside it.
// The child's end is the event waited for; the bound only says it was lost.
Outcome loadUnderCap(const std::string& path, std::chrono::milliseconds bound) {
  Outcome outcome;
  int output[2];
  if (pipe(output) != 0) return outcome;
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDERR_FILENO);
    close(output[0]);
    limitAddressSpace(kLargestLibrary + kReaderNeeds);
    const HMODULE library = LoadLibraryA(path.c_str());
    _exit(library != nullptr ? 1 : GetLastError() == ERROR_BAD_EXE_FORMAT ? 0 : 2);
  }
  close(output[1]);
  // The child's output ends when the child does.
  const auto deadline = started + bound;
  bool ended = false;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready = {output[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = read(output[0], buffer, sizeof buffer);
    if (n <= 0) {
      ended = true;
      break;
    }
    outcome.log.append(buffer, static_cast<size_t>(n));
  }
  close(output[0]);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!ended) {
    outcome.log += "(not ended within the bound)";
    return outcome;
  }
  outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  outcome.exited = WIFEXITED(status);
  outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  outcome.peakKib = usage.ru_maxrss;
  return outcome;
}

// Files that once crashed the system loader, or made the checks in front of it take gigabytes,
// each the user's own: only read now, each is refused with its reason at once, within the cap.
TEST_F(DamagedLibrary, MadeLibrariesAreRefusedAtOnceWithinTheSizeBound) {
  for (const crafted::Library& c : crafted::madeLibraries()) {
    write(c);
    // A file within the size bound is read whole: touching 64 MiB of fresh memory alone can take
    // most of a second on a loaded machine, so for it the bound only means lost.
    const bool readWhole = c.size > c.bytes.size() && c.size <= kLargestLibrary;
    const Outcome outcome = loadUnderCap(path(), readWhole ? std::chrono::seconds(10) : std::chrono::seconds(1));
    EXPECT_TRUE(outcome.exited) << c.what << ": ended by signal " << -outcome.code << "\n" << outcome.log;
    EXPECT_EQ(outcome.code, 0) << c.what << "\n" << outcome.log;
    EXPECT_NE(outcome.log.find("module: " + path() + " is not loaded: " + c.refusal), std::string::npos)
        << c.what << ": " << outcome.log;
    printf("[ ended    ] %s: %lld ms, peak resident %ld KiB\n", c.what.c_str(),
           static_cast<long long>(outcome.took.count()), outcome.peakKib);
  }
}

}  // namespace
