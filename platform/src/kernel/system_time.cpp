#include <time.h>

#include <windows.h>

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

// The low 32 bits of the 64-bit count: read from the boot clock each time (a vDSO read, no
// system call), it follows a resume at once and never goes back.
DWORD GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }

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
