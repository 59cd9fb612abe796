#include "SLog.h"

#include <cstdarg>

#include "TStringT.h"

namespace LOOM {

void LoomLogWrite(int, const char*, const char*, int, const char*, const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    int n = mbchar_traits::Format(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    line[sizeof line - 1] = 0;
    OutputDebugStringA(line);
}

}  // namespace LOOM
