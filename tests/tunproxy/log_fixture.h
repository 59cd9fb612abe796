// Tests that read "app.log": each runs in a directory of its own, at UTC,
// on a clock that only moves when the test moves it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tunproxy/log.h"
#include "tunproxy/log_step.h"
#include "tunproxy/time_of_day.h"

namespace test_clock {

inline uint32_t ticks = 0;
inline int64_t wall = 1700000000;  // Tue Nov 14 22:13:20 2023 UTC
inline int wall_reads = 0;

inline uint32_t tick_count() { return ticks; }
inline int64_t wall_seconds() {
  ++wall_reads;
  return wall;
}

inline const time_of_day_source source = {tick_count, wall_seconds};

inline void reset() {
  ticks = 0;
  wall = 1700000000;
  wall_reads = 0;
  set_time_of_day_source(&source);
}

}  // namespace test_clock

// Moves into a fresh directory (where "app.log" goes) and back out again.
class LogScope {
 public:
  void enter() {
    char pattern[] = "/tmp/tunproxy-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    previous_dir_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    setenv("TZ", "UTC", 1);
    tzset();
    test_clock::reset();
    reset_log_state();
  }

  void leave() {
    reset_log_state();
    set_time_of_day_source(nullptr);
    if (!previous_dir_.empty()) {
      EXPECT_EQ(chdir(previous_dir_.c_str()), 0);
      std::string command = "rm -rf '" + dir_ + "'";
      EXPECT_EQ(system(command.c_str()), 0);
      previous_dir_.clear();
    }
  }

  // The file once every line handed on by a step is written.
  static std::string log_text() {
    log_file_write_waiting();
    std::ifstream file("app.log", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  std::string dir_;
  std::string previous_dir_;
};

class LogFixture : public ::testing::Test {
 protected:
  void SetUp() override { scope_.enter(); }
  void TearDown() override { scope_.leave(); }
  static std::string log_text() { return LogScope::log_text(); }

 private:
  LogScope scope_;
};
