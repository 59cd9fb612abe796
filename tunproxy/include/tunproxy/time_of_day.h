// The log's clock: wall time carried forward on the tick counter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tunproxy/mem_arena.h"

struct tod_time {
  int64_t seconds;       // since 1970
  int64_t microseconds;  // whole milliseconds times 1000
};

// Never runs backwards by less than 10 seconds.
tod_time time_of_day();
void calibrate_time_of_day();

// "Www Mmm dd hh:mm:ss yyyy" in local time, with " us=%d" when asked for and
// the microseconds are not 0.
char* log_time_text(bool with_microseconds, mem_arena* arena);

// The same text into a caller's buffer (cut at size - 1, always terminated); returns its
// length. The date part is made once per second and thread, so a line costs a copy.
size_t log_time_text_into(char* text, size_t size, bool with_microseconds);

// Makes the next text of every thread anew, for a changed time zone or clock.
void forget_log_time_texts();

// Where the clock reads the tick counter and the wall time; tests replace
// them to make wraps and steps. None restores the system's and forgets the base.
struct time_of_day_source {
  uint32_t (*tick_count)();
  int64_t (*wall_seconds)();
};
void set_time_of_day_source(const time_of_day_source* source);

// The source's tick counter in milliseconds (it wraps): the clock of the log's budgets.
uint32_t log_tick_count();
