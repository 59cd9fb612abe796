// Per-packet lines under their budget: the first few of each kind, then one a second after the
// count of those left out; the session's own lines and failures are never left out.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "log_fixture.h"
#include "tunproxy/log.h"
#include "tunproxy/log_budget.h"
#include "tunproxy/tun_io.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class LogBudgetTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    set_debug_level(15);
  }
};

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A call site is a kind of line with a budget of its own.
#define PACKET_LINE(name, text) auto name = [](int i) { ENGINE_LOG_PER_PACKET(M_INFO, text " %d", i); }

TEST_F(LogBudgetTest, FirstLinesThenOneASecondAfterTheCountLeftOutWhileTheSessionsLinesAllGo) {
  PACKET_LINE(packet_line, "packet");
  test_clock::ticks = 5000;
  for (int i = 0; i < 1000; ++i) {
    packet_line(i);
    if (i % 100 == 0) ENGINE_LOG(M_INFO, "session line %d", i);
  }
  std::string text = log_text();
  EXPECT_EQ(count_of(text, "packet "), LOG_BUDGET_FIRST_LINES);
  EXPECT_THAT(text, HasSubstr("packet 9 tid"));
  EXPECT_THAT(text, Not(HasSubstr("packet 10 ")));
  EXPECT_EQ(count_of(text, "session line "), 10u);
  EXPECT_THAT(text, Not(HasSubstr("left out")));

  // Within the second after the first lines nothing more; at its end one line, told how many
  // went before it unwritten.
  test_clock::ticks = 5999;
  packet_line(1000);
  test_clock::ticks = 6000;
  packet_line(1001);
  packet_line(1002);
  text = log_text();
  EXPECT_THAT(text, HasSubstr("991 lines like the next one left out"));
  EXPECT_THAT(text, HasSubstr("packet 1001 tid"));
  EXPECT_THAT(text, Not(HasSubstr("packet 1000 tid")));
  EXPECT_THAT(text, Not(HasSubstr("packet 1002 tid")));
  EXPECT_LT(text.find("991 lines like the next one left out"), text.find("packet 1001"));

  // A line after a quiet spell tells of none left out.
  test_clock::ticks = 9000;
  packet_line(1003);
  test_clock::ticks = 20000;
  packet_line(1004);
  text = log_text();
  EXPECT_THAT(text, HasSubstr("1 lines like the next one left out"));
  EXPECT_THAT(text, HasSubstr("packet 1003 tid"));
  EXPECT_THAT(text, HasSubstr("packet 1004 tid"));
  EXPECT_EQ(count_of(text, "left out"), 2u);
}

TEST_F(LogBudgetTest, EachKindHasABudgetOfItsOwn) {
  PACKET_LINE(packet_line, "packet");
  PACKET_LINE(other_packet_line, "other packet");
  for (int i = 0; i < 100; ++i) packet_line(i);
  for (int i = 0; i < 100; ++i) other_packet_line(i);
  const std::string text = log_text();
  EXPECT_EQ(count_of(text, "other packet "), LOG_BUDGET_FIRST_LINES);
  EXPECT_EQ(count_of(text, "packet "), 2 * LOG_BUDGET_FIRST_LINES);
}

TEST_F(LogBudgetTest, ALineBelowTheDebugLevelTakesNothingFromTheBudget) {
  PACKET_LINE(packet_line, "packet");
  set_debug_level(0);
  for (int i = 0; i < 100; ++i) packet_line(i);
  set_debug_level(15);
  for (int i = 100; i < 110; ++i) packet_line(i);
  const std::string text = log_text();
  EXPECT_EQ(count_of(text, "packet "), LOG_BUDGET_FIRST_LINES);
  EXPECT_THAT(text, HasSubstr("packet 100 tid"));
}

// The log's reset (the program's start, a test's) gives every budget back whole.
TEST_F(LogBudgetTest, AResetOfTheLogGivesTheBudgetBack) {
  log_budget budget;
  uint64_t left = 0;
  for (uint32_t i = 0; i < LOG_BUDGET_FIRST_LINES; ++i) ASSERT_TRUE(budget.take(&left));
  EXPECT_FALSE(budget.take(&left));
  reset_log_budgets();
  for (uint32_t i = 0; i < LOG_BUDGET_FIRST_LINES; ++i) EXPECT_TRUE(budget.take(&left));
  EXPECT_EQ(left, 0u);
  EXPECT_FALSE(budget.take(&left));
}

// The counter wraps after 49 days; the budget's second does not end early or never.
TEST_F(LogBudgetTest, TheSecondHoldsAcrossTheTickCountersWrap) {
  log_budget budget;
  uint64_t left = 0;
  test_clock::ticks = 0xFFFFFF00u;
  for (uint32_t i = 0; i < LOG_BUDGET_FIRST_LINES; ++i) ASSERT_TRUE(budget.take(&left));
  EXPECT_FALSE(budget.take(&left));
  test_clock::ticks = 0xFFFFFF00u + LOG_BUDGET_INTERVAL_MS - 1;  // wrapped
  EXPECT_FALSE(budget.take(&left));
  test_clock::ticks = 0xFFFFFF00u + LOG_BUDGET_INTERVAL_MS;
  EXPECT_TRUE(budget.take(&left));
  EXPECT_EQ(left, 2u);
}

// The data path's threads share a call site: no line is counted twice or lost from the count,
// and no more than the budget goes out.
TEST_F(LogBudgetTest, ThreadsSharingABudgetTakeNoMoreThanItAndCountEveryLineLeftOut) {
  log_budget budget;
  constexpr int kThreads = 4, kEach = 20000;
  std::vector<std::thread> threads;
  std::atomic<uint64_t> allowed{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      uint64_t left = 0;
      for (int i = 0; i < kEach; ++i) {
        if (budget.take(&left)) allowed.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(allowed.load(), LOG_BUDGET_FIRST_LINES);
  test_clock::ticks += LOG_BUDGET_INTERVAL_MS;
  uint64_t left = 0;
  ASSERT_TRUE(budget.take(&left));
  EXPECT_EQ(left, uint64_t{kThreads} * kEach - LOG_BUDGET_FIRST_LINES);
}

// Every read and write tells its outcome: the reads' and the writes' lines are budgeted apart,
// and a failure is always written.
TEST_F(LogBudgetTest, DeviceOutcomesAreBudgetedByDirectionAndFailuresNever) {
  for (int i = 0; i < 50; ++i) {
    check_io_status(100 + i, "read from TUN/TAP", nullptr);
    check_io_status(200 + i, "write to TUN/TAP", nullptr);
  }
  for (int i = 0; i < 20; ++i) {
    SetLastError(ERROR_GEN_FAILURE);
    check_io_status(-1, "write to TUN/TAP", nullptr);
  }
  const std::string text = log_text();
  EXPECT_EQ(count_of(text, "read from TUN/TAP returned 1"), LOG_BUDGET_FIRST_LINES);
  EXPECT_EQ(count_of(text, "write to TUN/TAP returned 2"), LOG_BUDGET_FIRST_LINES);
  EXPECT_EQ(count_of(text, "write to TUN/TAP returned -1"), 20u);
  EXPECT_EQ(count_of(text, "(code=31)"), 20u);
}

}  // namespace
