// The engine's own log, "app.log": flags word, levels and the message functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tunproxy/text_format.h"

// Bits of the 32-bit flags word every engine message carries.
constexpr uint32_t M_LEVEL_MASK = 0x0000000F;  // written when level <= debug level
constexpr uint32_t M_FATAL = 0x10;             // followed by "Exiting due to fatal error"
constexpr uint32_t M_NONFATAL = 0x20;          // classification only
constexpr uint32_t M_WARN = 0x40;              // classification only
constexpr uint32_t M_DEBUG = 0x80;             // classification only
constexpr uint32_t M_ERRNO = 0x100;            // append the last system error
constexpr uint32_t M_NOMUTE = 0x800;           // passes every mute filter
constexpr uint32_t M_NOPREFIX = 0x1000;        // no time, thread or trailing blank
constexpr uint32_t M_CATEGORY_MASK = 0xFF000000;

constexpr uint32_t M_INFO = 1;
constexpr uint32_t M_ERR = M_FATAL | M_ERRNO;
constexpr uint32_t M_WARN_ERRNO = M_WARN | M_ERRNO;

// Message texts are cut at this size, terminator included.
constexpr int LOG_MESSAGE_MAX = 1280;

// "app.log" never grows past this: a line that would is written to a new file, and the
// full one becomes "app.log.1" (replacing the one before).
constexpr size_t LOG_FILE_SIZE_LIMIT = 16u * 1024 * 1024;

// Back to the start-up state: debug level 1, no muting, no open file, every per-packet line's
// budget whole. An open file is closed first so that repeated resets do not leak it.
void reset_log_state();

// false: no line is written to "app.log" (the program's folder is not its own to write);
// true again: the next line opens it. reset_log_state leaves this as it is.
void set_log_file_allowed(bool allowed);

void set_debug_level(int level);
int get_debug_level();

// Flags used for device I/O results; TunOperation::init sets them.
void set_check_status_levels(uint32_t info, uint32_t verbose);
uint32_t check_status_info_level();
uint32_t check_status_verbose_level();
int check_status_error_delay();

bool log_level_enabled(uint32_t flags);

// Writes one message whatever its level: callers test log_level_enabled first
// (ENGINE_LOG does that).
void log_msg(uint32_t flags, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The same for a format read once at its call site (ENGINE_LOG): `shape` holds `format`.
void log_msg_shaped(const log_format_shape& shape, uint32_t flags, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Fatal message "Assertion failed at file:line (expr)"; the caller carries on.
void assert_failed(const char* file, int line, const char* expression);

// The engine's only way of ending the process.
[[noreturn]] void out_of_memory();

// The format must be a literal: it is read once, the first time the line is written.
#define ENGINE_LOG(flags, ...)                                                                 \
  do {                                                                                         \
    if (log_level_enabled(flags)) {                                                            \
      static const log_format_shape engine_log_shape_("" ENGINE_LOG_FORMAT_(__VA_ARGS__, 0)); \
      log_msg_shaped(engine_log_shape_, (flags), __VA_ARGS__);                                 \
    }                                                                                          \
  } while (0)
#define ENGINE_LOG_FORMAT_(format, ...) format

// Evaluates the expression once; on failure logs it and goes on.
#define ENGINE_ASSERT(expr)                      \
  do {                                           \
    if (!(expr)) {                               \
      assert_failed(__FILE__, __LINE__, #expr);  \
    }                                            \
  } while (0)

// Same, with the expression text the log must show.
#define ENGINE_ASSERT_TEXT(expr, text)           \
  do {                                           \
    if (!(expr)) {                               \
      assert_failed(__FILE__, __LINE__, (text)); \
    }                                            \
  } while (0)
