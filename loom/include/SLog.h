// The framework's log line: formatted into a 2048-character buffer and written with the
// debug output, which is where lines go while no log sink is installed.
#pragma once

#include <windows.h>

namespace LOOM {

enum LogLevel { kLogInfo = 0, kLogWarning = 3, kLogError = 4 };

void LoomLogWrite(int level, const char* category, const char* file, int line, const char* function,
                  const char* format, ...);

}  // namespace LOOM

#define LOOM_LOG(level, function, ...) ::LOOM::LoomLogWrite(level, "loom", __FILE__, __LINE__, function, __VA_ARGS__)
