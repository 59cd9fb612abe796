#include <windows.h>

#include <sched.h>
#include <unistd.h>
#include <stdio.h>
#include <time.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - t32), 19u) << "the 32-bit count moves on too";
}

ULONGLONG bootClockMillis() {
  timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000ULL;
}

// Both counts are the time since boot with the time spent suspended, as Windows counts it: read
// between two readings of the boot clock, they lie between them (a count that added the time
// suspended late, or ran behind on a coarser clock, falls before the first).
TEST(SystemTime, TickCountsAreTheBootClock) {
  for (int i = 0; i < 1000; ++i) {
    const ULONGLONG before = bootClockMillis();
    const ULONGLONG t64 = GetTickCount64();
    const DWORD t32 = GetTickCount();
    const ULONGLONG after = bootClockMillis();
    ASSERT_GE(t64, before);
    ASSERT_LE(t64, after);
    ASSERT_LE(static_cast<DWORD>(t32 - static_cast<DWORD>(before)), static_cast<DWORD>(after - before))
        << t32 << " read between " << before << " and " << after;
  }
}

// Readings taken one after another, on any thread, never go back: each thread reads under one
// lock, so the readings are ordered, and compares with the last one of any thread.
TEST(SystemTime, TickCountNeverGoesBackAcrossThreads) {
  std::mutex mutex;
  DWORD last = GetTickCount();
  int backwards = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard<std::mutex> lock(mutex);
        const DWORD now = GetTickCount();
        if (static_cast<int32_t>(now - last) < 0) ++backwards;
        last = now;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(backwards, 0);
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
