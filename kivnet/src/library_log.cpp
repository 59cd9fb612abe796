#include "kivnet/library_log.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace kiv {

void emitLogLine(const LogLineCallback& callback, const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  const int formatted = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (!callback) {
    OutputDebugStringA(line);
    return;
  }
  const size_t length = formatted < 0 ? 0 : std::min(size_t(formatted), sizeof line - 1);
  // Per-packet lines come by the thousand: each thread hands its owner one string whose room
  // it keeps, rather than a new one per line. A line logged from inside the owner's callback
  // gets a string of its own.
  thread_local std::string text;
  thread_local bool inUse = false;
  if (inUse) {
    callback(std::string(line, length));
    return;
  }
  inUse = true;
  text.assign(line, length);
  try {
    callback(text);
  } catch (...) {
    inUse = false;
    throw;
  }
  inUse = false;
}

void discardLogLine(const std::string&) {}

bool logLinesDiscarded(const LogLineCallback& callback) {
  using Function = void (*)(const std::string&);
  const Function* target = callback.target<Function>();
  return !callback || (target != nullptr && *target == &discardLogLine);
}

}  // namespace kiv
