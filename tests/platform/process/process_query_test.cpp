// Processes opened by id: what a process that is not our child tells of itself, and that a
// handle stays with the process it was opened for.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <platform/boot_start.h>
#include <platform/process_lookup.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "own_named_objects.h"

namespace {

uint64_t value(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

uint64_t creationOf(HANDLE process) {
  FILETIME created, exited, kernel, user;
  EXPECT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
  return value(created);
}

// A child that waits for a line, then exits with `code`; the other end of the pipe in `*tell`.
pid_t childExitingWith(int code, int* tell) {
  int p[2];
  if (pipe(p) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    char c;
    close(p[1]);
    if (read(p[0], &c, 1) < 0) _exit(99);
    _exit(code);
  }
  close(p[0]);
  *tell = p[1];
  return pid;
}

// Waits for the child's end without taking its status: it stays a zombie.
void waitUntilZombie(pid_t pid) {
  siginfo_t info = {};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
}

// This process and a child, opened by id, tell their starts; the child's end is seen.
void expectProcessesOpenedByIdTellTheirStartsAndEnds() {
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  const uint64_t selfStart = creationOf(self);
  EXPECT_EQ(creationOf(self), selfStart) << "the same start whenever asked";
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(self, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  int tell = -1;
  const pid_t pid = childExitingWith(7, &tell);
  ASSERT_GT(pid, 0);
  HANDLE child = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(pid));
  ASSERT_NE(child, nullptr);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t childStart = creationOf(child);
  EXPECT_GE(childStart, selfStart) << "started after this process";
  EXPECT_LE(childStart, value(now)) << "and before now";
  EXPECT_TRUE(GetExitCodeProcess(child, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  ASSERT_EQ(write(tell, "x", 1), 1);
  close(tell);
  waitUntilZombie(pid);
  EXPECT_TRUE(GetExitCodeProcess(child, &code));
  EXPECT_EQ(code, 7u) << "a zombie still holds its status";
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)), nullptr)
      << "a process that has ended is not opened again";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
  EXPECT_TRUE(GetExitCodeProcess(child, &code));
  EXPECT_EQ(code, static_cast<DWORD>(-1)) << "once reaped, ended with its status gone";
  EXPECT_EQ(creationOf(child), childStart) << "the handle still tells of the process it was opened for";
  EXPECT_TRUE(CloseHandle(child));
  EXPECT_TRUE(CloseHandle(self));
}

TEST(ProcessQuery, AProcessOpenedByIdTellsItsStartAndItsEnd) { expectProcessesOpenedByIdTellTheirStartsAndEnds(); }

TEST(ProcessQuery, RefusedForOtherRightsAndForNoProcess) {
  struct Case {
    const char* name;
    DWORD access;
    DWORD id;
    DWORD error;
  } cases[] = {
      {"the right to end it", 0x0001 /* PROCESS_TERMINATE */, GetCurrentProcessId(), ERROR_ACCESS_DENIED},
      {"the right to wait for it", 0x00100000 /* SYNCHRONIZE */, GetCurrentProcessId(), ERROR_ACCESS_DENIED},
      {"id 0", PROCESS_QUERY_LIMITED_INFORMATION, 0, ERROR_INVALID_PARAMETER},
      {"an id past the kernel's largest", PROCESS_QUERY_LIMITED_INFORMATION, 0x7FFFFFFF, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(OpenProcess(c.access, FALSE, c.id), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  FILETIME a, b, d, e;
  EXPECT_FALSE(GetProcessTimes(event, &a, &b, &d, &e)) << "not a process";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

// A thread's id is no process's, as on Windows; and where no process descriptor can be had
// (a kernel without them, a filter that forbids them) the process is found through /proc, with
// the same start, and its end is seen.
TEST(ProcessQuery, AThreadsIdIsNoProcessAndWithoutADescriptorTheProcessIsStillFound) {
  HANDLE reference = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
  ASSERT_NE(reference, nullptr);
  const uint64_t selfStart = creationOf(reference);
  CloseHandle(reference);

  std::promise<pid_t> tid;
  std::promise<void> done;
  std::thread other([&] {
    tid.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
    done.get_future().wait();
  });
  const DWORD threadId = static_cast<DWORD>(tid.get_future().get());

  auto failingWith = [](int error) {
    return [error](pid_t) {
      errno = error;
      return -1;
    };
  };
  struct Case {
    const char* name;
    std::function<int(pid_t)> opening;
  } cases[] = {
      {"with a process descriptor", nullptr},
      {"no descriptors in this kernel", failingWith(ENOSYS)},
      {"descriptors forbidden", failingWith(EPERM)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::process_lookup::setDescriptorOpening(c.opening);
    SetLastError(0);
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, threadId), nullptr) << "a thread's id";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(creationOf(self), selfStart) << "the same start either way";
    CloseHandle(self);
    expectProcessesOpenedByIdTellTheirStartsAndEnds();
  }
  platform::process_lookup::setDescriptorOpening(nullptr);
  done.set_value();
  other.join();
}

std::string readLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The creation time of a process is told from the boot's start as kept for the boot: a process
// that asks after the clock was set tells the same time of the same process. What an earlier
// boot kept goes as this one's is kept.
TEST(ProcessQuery, ACreationTimeStaysWhatItWasWhenTheClockIsSet) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace of its own";
  const struct passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  const std::string folder = std::string(user->pw_dir) + "/.harlune-objects";
  const std::string id = platform::bootId();
  ASSERT_FALSE(id.empty());
  const bool ran = withOwnNamedObjects(0, [&] {
    const std::string earlier = folder + "/harlune.boot.00000000-0000-0000-0000-000000000000";
    std::ofstream(earlier) << "1600000000\n";
    uint64_t clock = 1700000000;
    platform::boot_start::setClockReading([&] { return clock; });
    platform::boot_start::forget();
    HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    const uint64_t before = creationOf(self);
    EXPECT_EQ(readLine(folder + "/harlune.boot." + id), "1700000000");
    EXPECT_FALSE(std::filesystem::exists(earlier)) << "an earlier boot's start is not kept";
    constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;
    EXPECT_GE(before, kFileTimeOf1970 + clock * 10000000ull) << "started after the boot";
    for (const int64_t set : {7200, -7200}) {
      SCOPED_TRACE(set > 0 ? "the clock set two hours on" : "the clock set two hours back");
      clock = 1700000000 + set;
      platform::boot_start::forget();  // as a process started now
      EXPECT_EQ(creationOf(self), before);
    }
    CloseHandle(self);
  });
  platform::boot_start::setClockReading(nullptr);
  platform::boot_start::forget();
  if (!ran) GTEST_SKIP() << "no mount namespace of its own can be made here";
}

}  // namespace
