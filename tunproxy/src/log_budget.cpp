#include "tunproxy/log_budget.h"

#include "tunproxy/time_of_day.h"

namespace {

std::atomic<uint32_t> log_generation{0};

}  // namespace

void reset_log_budgets() { log_generation.fetch_add(1, std::memory_order_relaxed); }

void log_budget::follow_reset() {
  const uint32_t current = log_generation.load(std::memory_order_relaxed);
  uint32_t mine = generation_.load(std::memory_order_relaxed);
  if (mine == current || !generation_.compare_exchange_strong(mine, current, std::memory_order_relaxed)) return;
  first_.store(0, std::memory_order_relaxed);
  last_.store(0, std::memory_order_relaxed);
  refused_.store(0, std::memory_order_relaxed);
}

bool log_budget::take(uint64_t* left_out) {
  *left_out = 0;
  follow_reset();
  if (first_.load(std::memory_order_relaxed) < LOG_BUDGET_FIRST_LINES) {
    const uint32_t taken = first_.fetch_add(1, std::memory_order_relaxed);
    if (taken < LOG_BUDGET_FIRST_LINES) {
      // The last of the first lines starts the budget's second.
      if (taken + 1 == LOG_BUDGET_FIRST_LINES) last_.store(ARMED | log_tick_count(), std::memory_order_relaxed);
      return true;
    }
  }
  uint64_t last = last_.load(std::memory_order_relaxed);
  const uint32_t now = log_tick_count();
  // Unarmed: the thread that took the last of the first lines has not yet started the second.
  // The tick counter wraps; the difference does not.
  if (!(last & ARMED) || now - static_cast<uint32_t>(last) < LOG_BUDGET_INTERVAL_MS ||
      !last_.compare_exchange_strong(last, ARMED | now, std::memory_order_relaxed)) {
    refused_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  *left_out = refused_.exchange(0, std::memory_order_relaxed);
  return true;
}

bool log_budget_allows(log_budget& budget, uint32_t flags) {
  uint64_t left_out = 0;
  if (!budget.take(&left_out)) return false;
  if (left_out != 0) {
    log_msg(flags & ~static_cast<uint32_t>(M_ERRNO | M_FATAL), "%llu lines like the next one left out",
            static_cast<unsigned long long>(left_out));
  }
  return true;
}
