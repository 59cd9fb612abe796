#include <time.h>

#include <windows.h>

#include <atomic>

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ULL;

void fillSystemTime(const tm& t, long nanos, LPSYSTEMTIME out) {
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  out->wSecond = static_cast<WORD>(t.tm_sec > 59 ? 59 : t.tm_sec);
  out->wMilliseconds = static_cast<WORD>(nanos / 1000000L);
}

ULONGLONG monotonicMillis(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000ULL;
}

}  // namespace

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  ULONGLONG v = kUnixEpochAsFileTime + static_cast<ULONGLONG>(ts.tv_sec) * 10000000ULL +
                static_cast<ULONGLONG>(ts.tv_nsec) / 100ULL;
  lpSystemTimeAsFileTime->dwLowDateTime = static_cast<DWORD>(v);
  lpSystemTimeAsFileTime->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  gmtime_r(&ts.tv_sec, &t);
  fillSystemTime(t, ts.tv_nsec, lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  localtime_r(&ts.tv_sec, &t);
  fillSystemTime(t, ts.tv_nsec, lpSystemTime);
}

// Time since boot, counting suspended time as the Windows tick count does.
ULONGLONG GetTickCount64(void) { return monotonicMillis(CLOCK_BOOTTIME); }

// Windows reads its 32-bit tick count from memory the kernel moves each tick, and callers
// such as the engine log ask for it on every line: it comes from the coarse clock, which
// costs no hardware read, plus the time spent suspended, which is looked up once a second.
// It may run up to a few milliseconds behind the 64-bit count, which keeps the precise clock
// because time-outs are measured on it.
DWORD GetTickCount(void) {
  static std::atomic<ULONGLONG> suspended{0};
  static std::atomic<ULONGLONG> checkedAt{0};
  const ULONGLONG coarse = monotonicMillis(CLOCK_MONOTONIC_COARSE);
  const ULONGLONG checked = checkedAt.load(std::memory_order_acquire);
  if (checked == 0 || coarse - checked >= 1000) {
    const ULONGLONG sinceBoot = monotonicMillis(CLOCK_BOOTTIME);
    const ULONGLONG running = monotonicMillis(CLOCK_MONOTONIC);
    suspended.store(sinceBoot > running ? sinceBoot - running : 0, std::memory_order_relaxed);
    checkedAt.store(coarse == 0 ? 1 : coarse, std::memory_order_release);
  }
  return static_cast<DWORD>(coarse + suspended.load(std::memory_order_relaxed));
}

// 10 MHz, as on current Windows: callers that scale the counter by 10^6 stay in 64 bits.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  lpPerformanceCount->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  lpFrequency->QuadPart = 10000000LL;
  return TRUE;
}
