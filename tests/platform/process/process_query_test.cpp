// Processes opened by id: what a process that is not our child tells of itself, and that a
// handle stays with the process it was opened for.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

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

TEST(ProcessQuery, AProcessOpenedByIdTellsItsStartAndItsEnd) {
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

}  // namespace
