// Internal to the platform layer and its tests: the wall-clock time at which this boot began,
// from which a process's creation time is told.
//
// The kernel keeps a process's start only in ticks since boot; the boot's start on the wall
// clock it gives (btime) is reckoned afresh from the clock at each read, so it moves whenever
// the clock is set. The boot's start is therefore reckoned once per boot, by the first process
// of the user that asks, and kept in the user's folder of named objects under the boot's id:
// every later process of the user, also after the clock has been set, tells the same creation
// time of one process, and a process of another boot never tells the same.
// Thread: any.
#ifndef HARLUNE_PLATFORM_BOOT_START_H
#define HARLUNE_PLATFORM_BOOT_START_H

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Seconds since 1970 at which this boot began, as kept for the boot; 0 when unknown. Where it
// cannot be kept (no folder of the user's own, no boot id) it is reckoned from the clock now,
// and the first call of the process says so in the debug output.
uint64_t bootStartSeconds();

// The kernel's id of this boot; empty when it cannot be read.
std::string bootId();

namespace boot_start {

// How the boot's start is reckoned from the clock (btime of /proc/stat by default); a test
// stands in one that moves as a clock that is set does. Null returns to the default.
void setClockReading(std::function<uint64_t()> reading);

// Forgets what this process knows of the boot's start, as a process started now would.
void forget();

}  // namespace boot_start
}  // namespace platform

#endif
