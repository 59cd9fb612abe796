/*
 * Reads the system time and converts it from 100-nanosecond ticks since 1601 to microseconds since
 * 1970.
 */
#include "kivnet/clock.h"

#include <windows.h>

namespace kiv {

namespace {
constexpr uint64_t kMicros1601To1970 = 11644473600000000ULL;
}

uint64_t fileTimeToUnixMicros(uint64_t fileTime) {
  uint64_t micros = fileTime / 10;
  // Times before 1970 give 0, not a huge wrapped value.
  return micros > kMicros1601To1970 ? micros - kMicros1601To1970 : 0;
}

uint64_t nowMicros() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return fileTimeToUnixMicros((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

}  // namespace kiv
