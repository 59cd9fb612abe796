#pragma once

#include <cstdint>

namespace kiv {

// Wall-clock time in microseconds since 1970-01-01 00:00 UTC (milliseconds
// are this / 1000). 64-bit throughout, so it stays right after 2038.
uint64_t nowMicros();

// The same conversion from a FILETIME value (100-ns units since 1601).
uint64_t fileTimeToUnixMicros(uint64_t fileTime);

}  // namespace kiv
