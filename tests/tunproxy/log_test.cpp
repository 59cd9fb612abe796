#include <windows.h>

#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/idle_give_back.h"
#include "log_fixture.h"
#include "thread_state.h"
#include "tunproxy/error_text.h"
#include "tunproxy/log.h"
#include "tunproxy/log_step.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string tid() { return std::to_string(static_cast<int>(GetCurrentThreadId())); }

class LogTest : public LogFixture {};

// The heap in use, in bytes.
size_t heap_in_use() {
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

// After a transfer the log's buffers hold the room of its largest writes; once the program's
// give-back finds every part quiet (no lines written since the look before) the log keeps no
// more room than before the transfer. Part of it may go back earlier (a small last write gives
// its buffer back), so the room is measured against the quiet log, not against the last look.
TEST_F(LogTest, AQuietLogGivesItsBuffersBackAtTheGiveBacksLook) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's runtime brings an allocator of its own";
#endif
  {
    LogStep step;
    log_msg(M_INFO, "before the transfer");
  }
  ASSERT_TRUE(pollUntil([] { return log_text().find("before the transfer") != std::string::npos; }));
  const size_t quiet = heap_in_use();
  {
    LogStep step;
    for (int i = 0; i < 6000; ++i) log_msg(M_INFO, "%0100d", i);
  }
  // A step hands its lines on in full chunks of 64 KiB but the last, so the buffer that did not
  // write the last one holds at least a chunk's room until the look gives it back.
  ASSERT_TRUE(pollUntil([] { return IdleGiveBack::lookNow(); })) << "the log never went quiet";
  EXPECT_LT(heap_in_use(), quiet + 32 * 1024) << "the buffers kept their room";
  EXPECT_THAT(log_text(), HasSubstr(std::string(96, '0') + "5999"));
}

TEST_F(LogTest, FirstMessageEmptiesAnOldFileAndWritesOneLine) {
  {
    std::ofstream old("app.log");
    old << "left over from the last run\n";
  }
  log_msg(M_INFO, "hello %d", 42);
  EXPECT_EQ(log_text(), "Tue Nov 14 22:13:20 2023 hello 42 tid:" + tid() + "\r\n ");
}

TEST_F(LogTest, LinesEndInCrLfAndTheBlankOpensTheNextLine) {
  log_msg(M_INFO, "one");
  log_msg(M_NOPREFIX, "two\nthree");
  log_msg(M_INFO, "four");
  const std::string t = tid();
  EXPECT_EQ(log_text(), "Tue Nov 14 22:13:20 2023 one tid:" + t + "\r\n two\r\nthree\r\nTue Nov 14 22:13:20 2023 four tid:" +
                            t + "\r\n ");
}

TEST_F(LogTest, MicrosecondsShownFromDebugLevelFour) {
  test_clock::ticks = 1234;  // the base is the wall time less 1 s
  set_debug_level(4);
  log_msg(M_INFO, "x");
  set_debug_level(3);
  log_msg(M_INFO, "y");
  EXPECT_THAT(log_text(), HasSubstr("22:13:20 2023 us=234000 x tid:"));
  EXPECT_THAT(log_text(), HasSubstr("22:13:20 2023 y tid:"));
}

TEST_F(LogTest, LevelAgainstDebugLevel) {
  EXPECT_TRUE(log_level_enabled(M_INFO));
  EXPECT_FALSE(log_level_enabled(0x46000089));
  set_debug_level(15);
  EXPECT_TRUE(log_level_enabled(0x46000089));
  reset_log_state();
  EXPECT_EQ(get_debug_level(), 1);
  ENGINE_LOG(0x46000089, "not written");
  EXPECT_EQ(log_text(), "");
}

TEST_F(LogTest, SystemErrorAppendedOnlyWhenThereIsOne) {
  SetLastError(0);
  log_msg(M_INFO | M_ERRNO, "quiet");
  SetLastError(10054);
  log_msg(M_INFO | M_ERRNO, "reset");
  EXPECT_EQ(GetLastError(), 10054u) << "logging keeps the caller's last error";
  const std::string text = log_text();
  EXPECT_THAT(text, HasSubstr(" quiet tid:"));
  EXPECT_THAT(text, HasSubstr(" reset: Connection reset by peer (WSAECONNRESET) (errno=10054) tid:"));
}

TEST_F(LogTest, FatalMessageIsFollowedByExitNoticeAndProcessGoesOn) {
  log_msg(M_FATAL, "broken");
  const std::string text = log_text();
  EXPECT_THAT(text, HasSubstr(" broken tid:" + tid() + "\r\n Tue Nov 14 22:13:20 2023 Exiting due to fatal error tid:"));
}

// Lines must reach the file as they are written: a fatal message may be the last thing the
// engine does, and a normal close loses nothing either.
TEST_F(LogTest, EveryLineIsInTheFileBeforeAFatalMessageAndAfterAClose) {
  std::string expected;
  const std::string t = tid();
  for (int i = 0; i < 200; ++i) {
    test_clock::ticks = static_cast<uint32_t>(i * 10);  // crosses into the next second at line 100
    log_msg(M_INFO, "line %d", i);
    expected += std::string(i < 100 ? "Tue Nov 14 22:13:20 2023" : "Tue Nov 14 22:13:21 2023") + " line " +
                std::to_string(i) + " tid:" + t + "\r\n ";
    if (i == 0 || i == 150) {
      EXPECT_EQ(log_text(), expected) << "readable while the file is open";
    }
  }
  log_msg(M_FATAL, "broken");
  expected += "Tue Nov 14 22:13:21 2023 broken tid:" + t + "\r\n Tue Nov 14 22:13:21 2023 Exiting due to fatal error tid:" +
              t + "\r\n ";
  EXPECT_EQ(log_text(), expected);
  reset_log_state();
  EXPECT_EQ(log_text(), expected);
}

TEST_F(LogTest, DateFollowsTheTimeZoneAfterAReset) {
  log_msg(M_INFO, "a");
  reset_log_state();
  setenv("TZ", "XST-2", 1);
  tzset();
  log_msg(M_INFO, "b");
  EXPECT_EQ(log_text(), "Wed Nov 15 00:13:20 2023 b tid:" + tid() + "\r\n ");
}

TEST_F(LogTest, AssertionMessages) {
  assert_failed("/somewhere/tunproxy/src/buffer.cpp", 12, "len >= 0");
  assert_failed("mss.cpp", 7, nullptr);
  const std::string text = log_text();
  EXPECT_THAT(text, HasSubstr(" Assertion failed at tunproxy/buffer.cpp:12 (len >= 0) tid:"));
  EXPECT_THAT(text, HasSubstr(" Assertion failed at tunproxy/mss.cpp:7 tid:"));
}

TEST_F(LogTest, LongMessagesAreCut) {
  const std::string long_text(2000, 'a');
  log_msg(M_NOPREFIX, "%s", long_text.c_str());
  EXPECT_EQ(log_text(), std::string(LOG_MESSAGE_MAX - 1, 'a') + "\r\n");
}

// Line feeds in a message with the time before it, up to a message of nothing else.
TEST_F(LogTest, LineFeedsAfterThePrefixBecomeCrLf) {
  log_msg(M_INFO, "a\nb %d\n", 7);
  const std::string feeds(3000, '\n');
  log_msg(M_INFO, "%s", feeds.c_str());
  std::string crlfs;
  for (int i = 0; i < LOG_MESSAGE_MAX - 1; ++i) crlfs += "\r\n";
  const std::string t = tid();
  EXPECT_EQ(log_text(), "Tue Nov 14 22:13:20 2023 a\r\nb 7\r\n tid:" + t + "\r\n Tue Nov 14 22:13:20 2023 " + crlfs +
                            " tid:" + t + "\r\n ");
}

TEST_F(LogTest, UnopenableFileDropsMessagesAndRetries) {
  ASSERT_EQ(mkdir("app.log", 0700), 0);
  log_msg(M_INFO, "dropped");
  ASSERT_EQ(rmdir("app.log"), 0);
  log_msg(M_INFO, "kept");
  EXPECT_THAT(log_text(), HasSubstr(" kept tid:"));
  EXPECT_THAT(log_text(), Not(HasSubstr("dropped")));
}

// The file as it is, without writing the lines that still wait.
std::string file_bytes(const char* name) {
  std::ifstream file(name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The file once every handed-on line is written.
std::string file_text(const char* name) {
  log_file_write_waiting();
  return file_bytes(name);
}

// A line of about 1 KiB that names itself, so that each one can be found in the files.
std::string numbered_message(int thread, int i) {
  char head[32];
  snprintf(head, sizeof(head), "t%d line %07d ", thread, i);
  return head + std::string(1000, static_cast<char>('a' + (i % 26)));
}

// Writes lines past the bound twice, lines_per_step at a time (0: no step at all), and
// checks that both files hold the last lines, whole and in order.
void expect_no_line_lost_at_the_switch(int lines_per_step) {
  const std::string t = tid();
  std::vector<std::string> lines;
  size_t total = 0;
  // Past the bound twice: the second switch replaces the first "app.log.1".
  std::unique_ptr<LogStep> step;
  for (int i = 0; total < 2 * LOG_FILE_SIZE_LIMIT + 100000; ++i) {
    if (lines_per_step > 0 && i % lines_per_step == 0) {
      step.reset();
      step = std::make_unique<LogStep>();
    }
    const std::string message = numbered_message(0, i);
    log_msg(M_INFO, "%s", message.c_str());
    lines.push_back("Tue Nov 14 22:13:20 2023 " + message + " tid:" + t + "\r\n ");
    total += lines.back().size();
  }
  step.reset();
  const std::string current = file_text("app.log");
  const std::string previous = file_text("app.log.1");
  ASSERT_FALSE(previous.empty());
  EXPECT_LE(current.size(), LOG_FILE_SIZE_LIMIT);
  EXPECT_LE(previous.size(), LOG_FILE_SIZE_LIMIT);
  EXPECT_GT(previous.size(), LOG_FILE_SIZE_LIMIT - lines[0].size()) << "a file is switched only when full";

  // The two files together are the last lines written, whole and in order.
  size_t first = lines.size();
  for (size_t k = 0; k < lines.size(); ++k) {
    if (previous.compare(0, lines[k].size(), lines[k]) == 0) first = k;
  }
  ASSERT_LT(first, lines.size()) << "app.log.1 begins with a whole line";
  EXPECT_GT(first, 0u) << "the first app.log.1 was replaced";
  std::string expected;
  for (size_t k = first; k < lines.size(); ++k) expected += lines[k];
  EXPECT_TRUE(previous + current == expected) << "lines lost or changed at the switch";
  EXPECT_EQ(current.compare(0, 24, "Tue Nov 14 22:13:20 2023"), 0) << "the new file begins with a line";
}

TEST_F(LogTest, FullFileMovesToDotOneAndNoLineIsLostAtTheSwitch) { expect_no_line_lost_at_the_switch(0); }

// Steps of 7 lines fall across the switch at different places; 100 lines (about 100 KiB)
// pass the gathering limit inside a step.
TEST_F(LogTest, StepsAcrossTheSwitchLoseNoLine) {
  for (int lines_per_step : {7, 100}) {
    SCOPED_TRACE(lines_per_step);
    reset_log_state();
    expect_no_line_lost_at_the_switch(lines_per_step);
  }
}

TEST_F(LogTest, LinesOfManyThreadsStayWholeAcrossASwitch) {
  constexpr int THREADS = 4;
  constexpr int LINES = 5000;  // together past the bound once
  std::vector<std::thread> threads;
  std::vector<std::string> tids(THREADS);
  for (int n = 0; n < THREADS; ++n) {
    threads.emplace_back([n, &tids] {
      tids[n] = tid();
      // Odd threads gather their lines in steps of five, even ones write each at once.
      std::unique_ptr<LogStep> step;
      for (int i = 0; i < LINES; ++i) {
        if (n % 2 == 1 && i % 5 == 0) {
          step.reset();
          step = std::make_unique<LogStep>();
        }
        log_msg(M_INFO, "%s", numbered_message(n, i).c_str());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string previous = file_text("app.log.1");
  ASSERT_FALSE(previous.empty());
  const std::string all = previous + file_text("app.log");
  int next[THREADS] = {};
  size_t at = 0;
  size_t count = 0;
  while (at < all.size()) {
    const size_t end = all.find("\r\n ", at);
    ASSERT_NE(end, std::string::npos) << "a cut line at " << at;
    const std::string line = all.substr(at, end - at);
    int n = 0;
    int i = 0;
    ASSERT_EQ(sscanf(line.c_str() + 25, "t%d line %d", &n, &i), 2) << line.substr(0, 60);
    ASSERT_TRUE(n >= 0 && n < THREADS);
    EXPECT_EQ(i, next[n]++) << "each thread's lines in order, none missing";
    EXPECT_EQ(line, "Tue Nov 14 22:13:20 2023 " + numbered_message(n, i) + " tid:" + tids[n]);
    at = end + 3;
    ++count;
  }
  EXPECT_EQ(count, static_cast<size_t>(THREADS * LINES));
}

// Write system calls the process has made so far.
long write_calls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return -1;
}

TEST_F(LogTest, AStepsLinesAreHandedOnTogetherAtItsEnd) {
  const std::string t = tid();
  auto line = [&t](const std::string& text) { return "Tue Nov 14 22:13:20 2023 " + text + " tid:" + t + "\r\n "; };
  log_msg(M_INFO, "before");
  {
    LogStep step;
    log_msg(M_INFO, "one");
    {
      LogStep inner;  // belongs to the outer step
      log_msg(M_INFO, "two");
    }
    EXPECT_EQ(log_text(), line("before")) << "nothing of the step is handed on before its end";
    // A thread outside any step writes at once.
    std::thread([] { log_msg(M_INFO, "other"); }).join();
    EXPECT_THAT(log_text(), HasSubstr(" other tid:"));
    log_msg(M_INFO, "three");
  }
  const std::string text = log_text();
  const size_t other = text.find("other");
  ASSERT_NE(other, std::string::npos);
  EXPECT_EQ(text.substr(text.find("\r\n ", other) + 3), line("one") + line("two") + line("three"));
}

// A fatal line may be the engine's last: it and the step's lines before it are written at
// once, not at the step's end.
TEST_F(LogTest, AFatalLineInAStepIsWrittenAtOnce) {
  const std::string t = tid();
  auto line = [&t](const std::string& text) { return "Tue Nov 14 22:13:20 2023 " + text + " tid:" + t + "\r\n "; };
  LogStep step;
  log_msg(M_INFO, "one");
  log_msg(M_FATAL, "broken");
  EXPECT_EQ(file_bytes("app.log"), line("one") + line("broken") + line("Exiting due to fatal error"));
}

// Something planted at "app.log" (a link to a file the program may write as an administrator,
// a pipe) is neither written through nor waited on: the lines are dropped, the debugger output
// says why once, and once the name is free again the log starts a file of its own.
TEST_F(LogTest, ALinkOrAPipeAtTheLogIsLeftAlone) {
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "link");
    reset_log_state();
    unlink("app.log");
    {
      std::ofstream victim("victim");
      victim << "keep";
    }
    ASSERT_EQ(pipe ? mkfifo("app.log", 0600) : symlink("victim", "app.log"), 0);
    ::testing::internal::CaptureStderr();
    log_msg(M_INFO, "one");
    { LogStep step; log_msg(M_INFO, "two"); }
    log_file_write_waiting();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(file_bytes("victim"), "keep");
    const std::string message = "app.log is a link or not a regular file; it is left alone and the log is not written";
    ASSERT_NE(told.find(message), std::string::npos) << told;
    EXPECT_EQ(told.find(message, told.find(message) + 1), std::string::npos) << "told once: " << told;
    struct stat st;
    ASSERT_EQ(lstat("app.log", &st), 0);
    EXPECT_TRUE(pipe ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
    ASSERT_EQ(unlink("app.log"), 0);
    log_msg(M_INFO, "three");
    EXPECT_THAT(file_bytes("app.log"), HasSubstr(" three tid:"));
    unlink("victim");
  }
}

// A folder the program may not write in: no line reaches "app.log" until it is allowed again.
TEST_F(LogTest, NoFileIsWrittenWhileTheLogFileIsNotAllowed) {
  set_log_file_allowed(false);
  log_msg(M_INFO, "one");
  { LogStep step; log_msg(M_INFO, "two"); }
  log_file_write_waiting();
  struct stat st;
  EXPECT_NE(lstat("app.log", &st), 0) << "no file was made";
  set_log_file_allowed(true);
  log_msg(M_INFO, "three");
  EXPECT_THAT(log_text(), HasSubstr(" three tid:"));
  EXPECT_THAT(log_text(), Not(HasSubstr(" one tid:")));
}

TEST_F(LogTest, HandedOnLinesReachTheFileOnTheirOwn) {
  { LogStep step; log_msg(M_INFO, "handed on"); }
  bool written = false;
  for (int i = 0; i < 1000 && !written; ++i) {
    written = file_bytes("app.log").find(" handed on tid:") != std::string::npos;
    if (!written) Sleep(10);
  }
  EXPECT_TRUE(written) << "no line waits in memory for another one to come";
}

TEST_F(LogTest, ANormalExitWritesTheWaitingLines) {
  // A child hands a line on and ends normally at once, well within the time the line may wait.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    { LogStep step; log_msg(M_INFO, "last words"); }
    exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_THAT(file_bytes("app.log"), HasSubstr(" last words tid:")) << "the line went with the process";
}

TEST_F(LogTest, ALineOutsideAnyStepWritesTheWaitingLinesBeforeItself) {
  { LogStep step; log_msg(M_INFO, "from a step"); }
  log_msg(M_INFO, "at once");
  const std::string text = file_bytes("app.log");
  const size_t step_line = text.find(" from a step tid:");
  ASSERT_NE(step_line, std::string::npos);
  EXPECT_LT(step_line, text.find(" at once tid:"));
}

TEST_F(LogTest, ManyStepsLinesGoOutInFewWrites) {
  constexpr int STEPS = 200;
  const long writes = write_calls();
  for (int i = 0; i < STEPS; ++i) {
    LogStep step;
    for (int k = 0; k < 5; ++k) log_msg(M_INFO, "step %d line %d", i, k);
  }
  log_file_write_waiting();
  EXPECT_LT(write_calls() - writes, STEPS / 4) << "steps' lines are written in blocks, not a write each";
  const std::string text = file_bytes("app.log");
  EXPECT_THAT(text, HasSubstr(" step 0 line 0 tid:"));
  EXPECT_LT(text.find(" step 198 line 4 tid:"), text.find(" step 199 line 0 tid:"));
}

TEST_F(LogTest, FlushInsideAStepWritesWhatItHasGathered) {
  LogStep step;
  log_msg(M_INFO, "waiting");
  EXPECT_THAT(log_text(), Not(HasSubstr("waiting")));
  log_step_flush();
  EXPECT_THAT(log_text(), HasSubstr(" waiting tid:"));
  log_msg(M_INFO, "woken");
  EXPECT_THAT(log_text(), Not(HasSubstr("woken")));
}

TEST_F(LogTest, AStepEndedByAnExceptionStillWritesItsLines) {
  EXPECT_THROW(
      {
        LogStep step;
        log_msg(M_INFO, "first");
        log_msg(M_INFO, "second");
        throw std::runtime_error("packet refused");
      },
      std::runtime_error);
  const std::string text = log_text();
  EXPECT_THAT(text, HasSubstr(" first tid:"));
  EXPECT_THAT(text, HasSubstr(" second tid:"));
  EXPECT_LT(text.find("first"), text.find("second"));
}

TEST(ErrorText, TableAndUnknownCodes) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {10054, "Connection reset by peer (WSAECONNRESET)"},
      {11001, "Host not found (WSAHOST_NOT_FOUND)"},
      {997, "I/O Operation in progress (ERROR_IO_PENDING)"},
      {31, "General failure (ERROR_GEN_FAILURE)"},
      {0x7FFFFF01, "[Unknown Win32 Error]"},
  };
  mem_arena arena{};
  for (const Case& c : cases) {
    EXPECT_STREQ(win32_error_text(c.code, &arena), c.text) << c.code;
  }
  arena_free(&arena);
}

}  // namespace
