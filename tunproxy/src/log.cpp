#include "tunproxy/log.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log_file.h"
#include "log_step_lines.h"
#include "tunproxy/error_text.h"
#include "tunproxy/log_budget.h"
#include "tunproxy/log_step.h"
#include "tunproxy/mem_arena.h"
#include "tunproxy/text_format.h"
#include "tunproxy/time_of_day.h"

namespace {

constexpr uint32_t CHECK_STATUS_INFO_DEFAULT = 0x1000021;
constexpr uint32_t CHECK_STATUS_VERBOSE_DEFAULT = 0x46000089;

std::atomic<int> debug_level{1};
std::atomic<uint32_t> check_status_info{CHECK_STATUS_INFO_DEFAULT};
std::atomic<uint32_t> check_status_verbose{CHECK_STATUS_VERBOSE_DEFAULT};
std::atomic<int> check_status_delay{0};
// Muting is off while the cutoff is 0, and nothing in the engine sets one.
std::atomic<uint32_t> mute_cutoff{0};

// The log is a text file with Windows line ends, whatever the message holds.
size_t append_with_crlf(char* out, const char* text) {
  size_t n = 0;
  for (;;) {
    const char* feed = strchr(text, '\n');
    const size_t run = feed != nullptr ? static_cast<size_t>(feed - text) : strlen(text);
    memcpy(out + n, text, run);
    n += run;
    if (feed == nullptr) return n;
    out[n++] = '\r';
    out[n++] = '\n';
    text = feed + 1;
  }
}

// The time and its blank, unless the line goes without prefix.
size_t begin_line(char* line, uint32_t flags) {
  if (flags & M_NOPREFIX) return 0;
  size_t n = log_time_text_into(line, 64, debug_level >= 4);
  line[n++] = ' ';
  return n;
}

// Ends "time message" (n bytes so far) as "time message tid:N\r\n " or, without prefix,
// "message\r\n".
size_t end_line(char* line, size_t n, uint32_t flags) {
  if (!(flags & M_NOPREFIX)) {
    // A thread's id does not change: its text is made once per thread.
    thread_local char tid_text[16];
    thread_local size_t tid_length = 0;
    if (tid_length == 0) {
      memcpy(tid_text, " tid:", 5);
      tid_length = 5 + append_decimal(tid_text + 5, static_cast<int>(GetCurrentThreadId()));
    }
    memcpy(line + n, tid_text, tid_length);
    n += tid_length;
  }
  line[n++] = '\r';
  line[n++] = '\n';
  if (!(flags & M_NOPREFIX)) line[n++] = ' ';
  return n;
}

}  // namespace

void reset_log_state() {
  log_file_close();
  reset_log_budgets();
  forget_log_time_texts();
  debug_level = 1;
  mute_cutoff = 0;
  check_status_info = CHECK_STATUS_INFO_DEFAULT;
  check_status_verbose = CHECK_STATUS_VERBOSE_DEFAULT;
  check_status_delay = 0;
}

void set_debug_level(int level) { debug_level = level; }
int get_debug_level() { return debug_level; }

void set_check_status_levels(uint32_t info, uint32_t verbose) {
  check_status_info = info;
  check_status_verbose = verbose;
}
uint32_t check_status_info_level() { return check_status_info; }
uint32_t check_status_verbose_level() { return check_status_verbose; }
int check_status_error_delay() { return check_status_delay; }

bool log_level_enabled(uint32_t flags) {
  if (static_cast<int>(flags & M_LEVEL_MASK) > debug_level.load(std::memory_order_relaxed)) {
    return false;
  }
  return mute_cutoff.load(std::memory_order_relaxed) == 0 || (flags & M_NOMUTE) != 0;
}

namespace {

// One message; `shape` is the format read once at its call site, or null.
void write_message(uint32_t flags, const log_format_shape* shape, const char* format, va_list args) {
  const DWORD error = GetLastError();

  // The line is made in its place among the step's lines, or here outside a step; the message
  // in its place in the line, and only one that holds a line feed is moved.
  char own[LOG_LINE_MAX];
  char* const room = log_step_line_room();
  char* const line = room != nullptr ? room : own;
  size_t n = begin_line(line, flags);
  char* message = line + n;
  bool line_feed = false;
  const int formatted = shape != nullptr ? format_log_text_shaped(message, LOG_MESSAGE_MAX, *shape, args, &line_feed)
                                         : format_log_text(message, LOG_MESSAGE_MAX, format, args);
  // The formatter counts what did not fit, as vsnprintf does.
  size_t length = formatted < 0 ? strlen(message) : std::min<size_t>(size_t(formatted), LOG_MESSAGE_MAX - 1);
  if (shape == nullptr) line_feed = memchr(message, '\n', length) != nullptr;

  if ((flags & M_ERRNO) && error != 0) {
    mem_arena arena{};
    char decorated[LOG_MESSAGE_MAX];
    format_text(decorated, sizeof(decorated), "%s: %s (errno=%d)", message, win32_error_text(error, &arena),
                static_cast<int>(error));
    arena_free(&arena);
    memcpy(message, decorated, sizeof(decorated));
    length = strlen(message);
    line_feed = memchr(message, '\n', length) != nullptr;
  }

  if (line_feed) {
    char text[LOG_MESSAGE_MAX];
    memcpy(text, message, length + 1);
    length = append_with_crlf(message, text);
  }
  const size_t total = end_line(line, n + length, flags);
  if (room != nullptr) {
    log_step_line_written(total);
  } else {
    log_file_write(line, total);
  }

  if ((flags & M_FATAL) && debug_level >= 1) {
    log_msg(M_INFO, "Exiting due to fatal error");
  }
  // A fatal message may be the engine's last: it does not wait for its step to end.
  if ((flags & M_FATAL) && room != nullptr) {
    log_step_flush();
    log_file_write_waiting();
  }
  SetLastError(error);
}

}  // namespace

void log_msg(uint32_t flags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(flags, nullptr, format, args);
  va_end(args);
}

void log_msg_shaped(const log_format_shape& shape, uint32_t flags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(flags, &shape, format, args);
  va_end(args);
}

void assert_failed(const char* file, int line, const char* expression) {
  // Engine source files are named by their place in the engine, not on disk.
  const char* base = strrchr(file, '/');
  base = base != nullptr ? base + 1 : file;
  if (expression != nullptr) {
    log_msg(M_FATAL, "Assertion failed at tunproxy/%s:%d (%s)", base, line, expression);
  } else {
    log_msg(M_FATAL, "Assertion failed at tunproxy/%s:%d", base, line);
  }
}

void out_of_memory() {
  fputs("Tunproxy: Out of Memory\n", stderr);
  exit(1);
}
