/*
 * Formats a log line into a fixed buffer and hands it to a callback; text past 1023 characters is
 * cut, and without a callback nothing is formatted.
 */
#include "kivnet/callback_log.h"

#include <cstdio>

namespace kiv {

void vlogToCallback(const CallbackLog& callback, const char* format, va_list args) {
  if (!callback) return;
  char line[1024];
  vsnprintf(line, sizeof line, format, args);
  callback(line);
}

void logToCallback(const CallbackLog& callback, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlogToCallback(callback, format, args);
  va_end(args);
}

}  // namespace kiv
