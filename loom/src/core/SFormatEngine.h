// The framework's printf-style formatter. Formats keep their Windows meaning: in a wide
// format "%s" and "%c" take wide arguments and "%S" and "%C" narrow ones (the other way
// round in a narrow format), "%hs"/"%ls"/"%ws" force the width, "%l" is 32 bits, "%I64",
// "%ll" and "%I" (pointer size) are 64 bits here, "%p" prints the pointer as upper-case hex
// digits of full pointer width. Narrow text is UTF-8 (the ANSI code page of this system).
#pragma once

#include <cstdarg>
#include <cstddef>

namespace LOOM {
namespace detail {

// Writes at most capacity - 1 characters and a terminator into out (out may be null to only
// measure). Returns the full length of the result, or -1 when the format is invalid or the
// result would not fit in an int.
int FormatWide(wchar_t* out, size_t capacity, const wchar_t* format, va_list args);
int FormatNarrow(char* out, size_t capacity, const char* format, va_list args);

}  // namespace detail
}  // namespace LOOM
