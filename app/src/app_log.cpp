/*
 * Formats a log line and hands it to the installed sink, or to the debugger output while there is
 * none.
 */
#include "app/app_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex sinkLock;
AppLogSink installedSink;

}  // namespace

void setAppLogSink(AppLogSink sink) {
  std::lock_guard<std::mutex> g(sinkLock);
  installedSink = std::move(sink);
}

void appLogWrite(int level, const char* category, const char* file, int line, const char* function,
                 const char* format, ...) {
  // Longer text is cut to 2047 characters.
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  AppLogSink sink;
  {
    // Copied under the lock but called after its release, so a sink may itself log without
    // deadlock.
    std::lock_guard<std::mutex> g(sinkLock);
    sink = installedSink;
  }
  if (sink) {
    sink(AppLogLine{level, category, file, line, function, text});
    return;
  }
  OutputDebugStringA(text);
}
