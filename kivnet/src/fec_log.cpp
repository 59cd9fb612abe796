/*
 * Formats a printf-style message into a 1024-byte stack buffer, cutting off longer text, and
 * passes it to the callback if there is one.
 */
#include "kivnet/fec_log.h"

#include <cstdarg>
#include <cstdio>

namespace btp {

void fecLog(const FecLogCallback& callback, const char* format, ...) {
  if (!callback) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  callback(line);
}

}  // namespace btp
