// The application's log lines: formatted into a 2048-byte buffer and handed, with category,
// level and source position, to the installed log sink, or to the debugger output without one.
#pragma once

#include <functional>
#include <string>

enum AppLogLevel { kAppLogInfo = 0, kAppLogWarning = 3, kAppLogError = 4 };

struct AppLogLine {
  int level;
  const char* category;
  const char* file;
  int line;
  const char* function;
  std::string text;
};

using AppLogSink = std::function<void(const AppLogLine&)>;
// Installs the sink (empty: none); the program's windows install the framework's.
void setAppLogSink(AppLogSink sink);

void appLogWrite(int level, const char* category, const char* file, int line, const char* function,
                 const char* format, ...) __attribute__((format(printf, 6, 7)));

#define APP_LOG(level, ...) appLogWrite((level), "loom", __FILE__, __LINE__, __func__, __VA_ARGS__)
