#include <windows.h>

#include <sched.h>
#include <unistd.h>
#include <stdio.h>
#include <time.h>

#include <string>

#include <gtest/gtest.h>

namespace {

long long fileTimeToUnixSeconds(const FILETIME& ft) {
  ULONGLONG v = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<long long>(v / 10000000ULL) - 11644473600LL;
}

TEST(SystemTime, FileTimeCountsFrom1601InHundredNanoseconds) {
  time_t before = time(nullptr);
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  time_t after = time(nullptr);
  long long secs = fileTimeToUnixSeconds(ft);
  EXPECT_GE(secs, static_cast<long long>(before) - 1);
  EXPECT_LE(secs, static_cast<long long>(after) + 1);
}

// The second of the clock the calls read. time() reads a coarser copy of it, which can still
// show the second before when the calls already see the next one.
time_t clockSecond() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// Calls get within the second that the clock reports before and after it, so the calendar
// fields can be compared exactly.
template <class Get, class Convert>
void expectCalendarOfNow(Get get, Convert convert) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    time_t before = clockSecond();
    SYSTEMTIME st;
    get(&st);
    if (clockSecond() != before) continue;
    tm t;
    convert(&before, &t);
    EXPECT_EQ(t.tm_year + 1900, st.wYear);
    EXPECT_EQ(t.tm_mon + 1, st.wMonth);
    EXPECT_EQ(t.tm_mday, st.wDay);
    EXPECT_EQ(t.tm_wday, st.wDayOfWeek);
    EXPECT_EQ(t.tm_hour, st.wHour);
    EXPECT_EQ(t.tm_min, st.wMinute);
    EXPECT_EQ(t.tm_sec, st.wSecond);
    EXPECT_LE(st.wMilliseconds, 999);
    return;
  }
  FAIL() << "the clock kept changing second";
}

TEST(SystemTime, SystemTimeIsUtcAndLocalTimeIsLocal) {
  expectCalendarOfNow(GetSystemTime, gmtime_r);
  expectCalendarOfNow(GetLocalTime, localtime_r);
}

TEST(SystemTime, CountersMoveForward) {
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(10000000, f.QuadPart);
  ULONGLONG t0 = GetTickCount64();
  DWORD t32 = GetTickCount();
  QueryPerformanceCounter(&a);
  Sleep(20);
  QueryPerformanceCounter(&b);
  EXPECT_GE(b.QuadPart - a.QuadPart, 19 * f.QuadPart / 1000);
  EXPECT_GE(GetTickCount64() - t0, 19u);
  // The 32-bit count is the coarse one: it may trail the 64-bit count by a few milliseconds.
  const int apart = static_cast<int>(t32 - static_cast<DWORD>(t0));
  EXPECT_GE(apart, -20) << "the low 32 bits of the 64-bit count";
  EXPECT_LE(apart, 1000) << "the low 32 bits of the 64-bit count";
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - t32), 10u) << "the 32-bit count moves on too";
}

TEST(Version, AnswersAsWindowsDoesAProgramWithoutManifestWhateverTheKernel) {
  OSVERSIONINFOW vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  ASSERT_TRUE(GetVersionExW(&vi));
  EXPECT_EQ(6u, vi.dwMajorVersion);
  EXPECT_EQ(2u, vi.dwMinorVersion);
  EXPECT_EQ(9200u, vi.dwBuildNumber);
  EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), vi.dwPlatformId);
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  EXPECT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(6u, ex.dwMajorVersion);
  EXPECT_EQ(9200u, ex.dwBuildNumber);
  vi.dwOSVersionInfoSize = 12;
  SetLastError(0);
  EXPECT_FALSE(GetVersionExW(&vi));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
}

TEST(DebugOutput, EachCallIsOneLineOnStderr) {
  testing::internal::CaptureStderr();
  OutputDebugStringA("first");
  OutputDebugStringA("second\n");
  OutputDebugStringW(L"d\u00e9j\u00e0 \u4e2d");
  OutputDebugStringA(nullptr);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ("first\nsecond\nd\xC3\xA9j\xC3\xA0 \xE4\xB8\xAD\n", out);
}

// A process pinned to some cores counts those, so pools sized from it fit the pinning.
TEST(SystemInfo, ProcessorsAreThoseTheProcessMayRunOn) {
  cpu_set_t saved;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof saved, &saved));
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_EQ(DWORD(CPU_COUNT(&saved)), info.dwNumberOfProcessors);
  EXPECT_EQ(DWORD(sysconf(_SC_PAGESIZE)), info.dwPageSize);
  EXPECT_EQ(65536u, info.dwAllocationGranularity);

  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
  GetSystemInfo(&info);
  sched_setaffinity(0, sizeof saved, &saved);
  EXPECT_EQ(1u, info.dwNumberOfProcessors);
  EXPECT_EQ(DWORD_PTR(1), info.dwActiveProcessorMask);
}

}  // namespace
