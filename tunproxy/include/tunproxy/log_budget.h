// The program's one budget of a line written per event that can come in floods (the engine's
// device reads and writes and traces of the data path, the application's "routes made again"):
// the first few are written, then at most one a second, after a line (or with a count) that
// tells how many like it were left out. At the debug level every packet would otherwise bury the
// session's own lines (sign-in, connect, routes, errors), which are never budgeted. The clock is
// the engine log's (log_tick_count), which tests replace.
// Threads: any; lock-free, so that the data path's threads share the budget of a call site.
#pragma once

#include <atomic>
#include <cstdint>

#include "tunproxy/log.h"

// Lines of a kind written before the budget holds them to one a second.
constexpr uint32_t LOG_BUDGET_FIRST_LINES = 10;
constexpr uint32_t LOG_BUDGET_INTERVAL_MS = 1000;

class log_budget {
 public:
  // True when a line may be written now (it then counts); *left_out receives how many were
  // refused since the last one allowed.
  bool take(uint64_t* left_out);

 private:
  // Starts the budget anew when the log was reset since its last line.
  void follow_reset();

  std::atomic<uint32_t> generation_{0};  // the log's reset it counts from
  std::atomic<uint32_t> first_{0};    // lines of the first few taken (may pass the limit)
  std::atomic<uint64_t> last_{0};     // ARMED | the log clock's tick of the last line allowed
  std::atomic<uint64_t> refused_{0};  // since the last line allowed
  static constexpr uint64_t ARMED = uint64_t{1} << 32;
};

// Every budget starts anew, as at the program's start (reset_log_state calls it).
void reset_log_budgets();

// Takes from the budget; when the line may go, first writes the count of those left out
// (with the line's flags). Callers test log_level_enabled first.
bool log_budget_allows(log_budget& budget, uint32_t flags);

// ENGINE_LOG for a line written per packet: one budget per call site, taken before anything
// is formatted, so a line left out costs a few atomic operations.
#define ENGINE_LOG_PER_PACKET(flags, ...)                                                        \
  do {                                                                                           \
    if (log_level_enabled(flags)) {                                                              \
      static log_budget engine_log_budget_;                                                      \
      if (log_budget_allows(engine_log_budget_, (flags))) {                                      \
        static const log_format_shape engine_log_shape_("" ENGINE_LOG_FORMAT_(__VA_ARGS__, 0)); \
        log_msg_shaped(engine_log_shape_, (flags), __VA_ARGS__);                                 \
      }                                                                                          \
    }                                                                                            \
  } while (0)
