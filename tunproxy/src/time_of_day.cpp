#include "tunproxy/time_of_day.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "tunproxy/text_format.h"

namespace {

uint32_t system_ticks() { return GetTickCount(); }
int64_t system_seconds() { return static_cast<int64_t>(time(nullptr)); }

const time_of_day_source system_source = {system_ticks, system_seconds};
// Read without the lock by a thread that repeats its last reading.
std::atomic<const time_of_day_source*> source{&system_source};

// Every engine thread logs; the lock keeps their clock readings in order. It is held for a
// few instructions, so a thread that finds it taken spins rather than sleeping in the kernel.
class ClockLock {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) {
      for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins) {
        // A holder that lost its processor is waited for without burning a whole time slice.
        if (spins >= 100) std::this_thread::yield();
      }
    }
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

ClockLock clock_mutex;
int64_t base_seconds = 0;
uint32_t last_tick = 0;
int64_t last_seconds = 0;
int64_t last_milliseconds = 0;
bool last_backtrack = false;
// Moves on with every calibration and source, so that no thread repeats a reading made on an
// older base.
std::atomic<unsigned> clock_generation{1};

void calibrate_locked() {
  const time_of_day_source* clock = source.load(std::memory_order_acquire);
  base_seconds = clock->wall_seconds() - clock->tick_count() / 1000;
  clock_generation.fetch_add(1, std::memory_order_release);
}

// A thread's last reading: every log line asks for the time, and within one tick of the
// counter the answer is the one it had, without the shared lock and state that every logging
// thread would otherwise take in turn.
struct last_reading {
  unsigned generation = 0;
  uint32_t tick = 0;
  tod_time time{};
};

}  // namespace

void calibrate_time_of_day() {
  std::lock_guard<ClockLock> lock(clock_mutex);
  calibrate_locked();
}

tod_time time_of_day() {
  thread_local last_reading reading;
  if (reading.tick == source.load(std::memory_order_acquire)->tick_count() &&
      reading.generation == clock_generation.load(std::memory_order_acquire)) {
    return reading.time;
  }
  std::lock_guard<ClockLock> lock(clock_mutex);
  // Read again in the lock: a reading older than the last one seen would look like a wrap.
  const uint32_t t = source.load(std::memory_order_relaxed)->tick_count();
  if (base_seconds == 0 || t < last_tick) {
    calibrate_locked();
  }
  last_tick = t;
  int64_t s = base_seconds + t / 1000;
  int64_t ms = t % 1000;

  bool backtrack = false;
  if (s == last_seconds && ms < last_milliseconds) {
    ms = last_milliseconds;
    backtrack = true;
  } else if (s < last_seconds) {
    backtrack = true;
    if (s > last_seconds - 10) {
      s = last_seconds;
      ms = last_milliseconds;
    }
  }
  last_seconds = s;
  last_milliseconds = ms;
  if (backtrack && !last_backtrack) {
    calibrate_locked();
  }
  last_backtrack = backtrack;
  reading.generation = clock_generation.load(std::memory_order_relaxed);
  reading.tick = t;
  reading.time = tod_time{s, ms * 1000};
  return reading.time;
}

namespace {

// The date part of a log line changes once a second: each thread keeps the last one it made,
// and a new generation (a reset, another clock) makes them all stale.
std::atomic<unsigned> time_text_generation{1};

struct time_text_cache {
  unsigned generation = 0;
  int64_t seconds = 0;
  size_t date_length = 0;
  int64_t microseconds = -1;  // of the whole text; -1 when only the date is made
  bool with_microseconds = false;
  size_t length = 0;
  char text[48] = {};  // the date, then " us=" and up to 11 digits
};

size_t format_date(int64_t seconds, char* text, size_t size) {
  static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  localtime_s(&local, &t);
  const int n = snprintf(text, size, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", weekdays[local.tm_wday % 7],
                         months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                         1900 + local.tm_year);
  return n > 0 ? std::min(static_cast<size_t>(n), size - 1) : 0;
}

}  // namespace

size_t log_time_text_into(char* text, size_t size, bool with_microseconds) {
  if (size == 0) return 0;
  thread_local time_text_cache cache;
  const tod_time now = time_of_day();
  const unsigned generation = time_text_generation.load(std::memory_order_acquire);
  if (cache.generation != generation || cache.seconds != now.seconds) {
    cache.date_length = format_date(now.seconds, cache.text, 32);
    cache.seconds = now.seconds;
    cache.generation = generation;
    cache.microseconds = -1;
  }
  // The whole text changes once a millisecond, while lines come several to a microsecond.
  const bool us = with_microseconds && now.microseconds != 0;
  if (cache.microseconds != now.microseconds || cache.with_microseconds != us) {
    size_t n = cache.date_length;
    constexpr char US[] = " us=";
    if (us) {
      memcpy(cache.text + n, US, sizeof(US) - 1);
      n += sizeof(US) - 1;
      n += append_decimal(cache.text + n, static_cast<int>(now.microseconds));
    }
    cache.length = n;
    cache.microseconds = now.microseconds;
    cache.with_microseconds = us;
  }
  const size_t n = std::min(cache.length, size - 1);
  memcpy(text, cache.text, n);
  text[n] = '\0';
  return n;
}

void forget_log_time_texts() { time_text_generation.fetch_add(1, std::memory_order_acq_rel); }

char* log_time_text(bool with_microseconds, mem_arena* arena) {
  constexpr size_t TEXT_SIZE = 64;
  char* text = static_cast<char*>(arena_alloc(arena, TEXT_SIZE));
  log_time_text_into(text, TEXT_SIZE, with_microseconds);
  return text;
}

uint32_t log_tick_count() { return source.load(std::memory_order_acquire)->tick_count(); }

void set_time_of_day_source(const time_of_day_source* replacement) {
  std::lock_guard<ClockLock> lock(clock_mutex);
  source = replacement != nullptr ? replacement : &system_source;
  base_seconds = 0;
  last_tick = 0;
  last_seconds = 0;
  last_milliseconds = 0;
  last_backtrack = false;
  clock_generation.fetch_add(1, std::memory_order_release);
  forget_log_time_texts();
}
