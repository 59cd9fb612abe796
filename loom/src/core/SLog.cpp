/*
 * Formats a log line into a fixed buffer and gives it to the application's log sink, or to the
 * debugger output when there is no application, no sink or the level is disabled.
 */
#include "SLog.h"

#include <cstdarg>

#include "SApplication.h"
#include "TStringT.h"

namespace LOOM {

void LoomLogWrite(int level, const char* category, const char* file, int lineNumber, const char* function,
                  const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    int n = mbchar_traits::Format(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    // Keeps the text terminated even if formatting filled the whole buffer.
    line[sizeof line - 1] = 0;
    SApplication* app = SApplication::GetSingletonPtr();
    ILogSink* sink = app ? app->GetLogManager() : nullptr;
    if (sink && sink->IsEnabled(0, level)) {
        sink->Write(0, level, category, line, file, lineNumber, function, __builtin_return_address(0));
        return;
    }
    OutputDebugStringA(line);
}

}  // namespace LOOM
