#include "tunproxy/log.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "tunproxy/error_text.h"
#include "tunproxy/mem_arena.h"
#include "tunproxy/text_format.h"
#include "tunproxy/time_of_day.h"

namespace {

constexpr char LOG_FILE_NAME[] = "app.log";
constexpr uint32_t CHECK_STATUS_INFO_DEFAULT = 0x1000021;
constexpr uint32_t CHECK_STATUS_VERBOSE_DEFAULT = 0x46000089;

std::atomic<int> debug_level{1};
std::atomic<uint32_t> check_status_info{CHECK_STATUS_INFO_DEFAULT};
std::atomic<uint32_t> check_status_verbose{CHECK_STATUS_VERBOSE_DEFAULT};
std::atomic<int> check_status_delay{0};
// Muting is off while the cutoff is 0, and nothing in the engine sets one.
std::atomic<uint32_t> mute_cutoff{0};

std::mutex file_mutex;
FILE* log_file = nullptr;

// The log is a text file with Windows line ends, whatever the message holds.
std::string with_crlf(const std::string& line) {
  std::string out;
  out.reserve(line.size() + 8);
  for (char c : line) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

void write_line(const std::string& line) {
  std::lock_guard<std::mutex> lock(file_mutex);
  if (log_file == nullptr) {
    log_file = fopen(LOG_FILE_NAME, "w+");
    if (log_file == nullptr) {
      return;
    }
  }
  const std::string bytes = with_crlf(line);
  fwrite(bytes.data(), 1, bytes.size(), log_file);
  fflush(log_file);
}

}  // namespace

void reset_log_state() {
  {
    std::lock_guard<std::mutex> lock(file_mutex);
    if (log_file != nullptr) {
      fclose(log_file);
      log_file = nullptr;
    }
  }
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
  if (static_cast<int>(flags & M_LEVEL_MASK) > debug_level) {
    return false;
  }
  return mute_cutoff == 0 || (flags & M_NOMUTE) != 0;
}

void log_msg(uint32_t flags, const char* format, ...) {
  const DWORD error = GetLastError();

  char message[LOG_MESSAGE_MAX];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);

  mem_arena arena{};
  if ((flags & M_ERRNO) && error != 0) {
    char decorated[LOG_MESSAGE_MAX];
    format_text(decorated, sizeof(decorated), "%s: %s (errno=%d)", message, win32_error_text(error, &arena),
                static_cast<int>(error));
    memcpy(message, decorated, sizeof(message));
  }

  std::string line;
  if (flags & M_NOPREFIX) {
    line = std::string(message) + "\n";
  } else {
    line = std::string(log_time_text(debug_level >= 4, &arena)) + " " + message +
           " tid:" + std::to_string(static_cast<int>(GetCurrentThreadId())) + "\n ";
  }
  arena_free(&arena);
  write_line(line);

  if ((flags & M_FATAL) && debug_level >= 1) {
    log_msg(M_INFO, "Exiting due to fatal error");
  }
  SetLastError(error);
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
