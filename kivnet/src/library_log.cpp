#include "kivnet/library_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace kiv {

void emitLogLine(const LogLineCallback& callback, const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (callback) {
    callback(line);
  } else {
    OutputDebugStringA(line);
  }
}

void discardLogLine(const std::string&) {}

bool logLinesDiscarded(const LogLineCallback& callback) {
  using Function = void (*)(const std::string&);
  const Function* target = callback.target<Function>();
  return !callback || (target != nullptr && *target == &discardLogLine);
}

}  // namespace kiv
