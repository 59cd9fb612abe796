/*
 * Case-blind comparison of narrow and wide strings that folds only A to Z, whatever the locale;
 * the entry points differ just in character type and limit.
 */
#include <string.h>
#include <wchar.h>

namespace {

template <class Char>
int foldAscii(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<int>(c) + ('a' - 'A') : static_cast<int>(c);
}

template <class Char, class Unit>
int compareFolded(const Char* a, const Char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const int x = foldAscii(static_cast<Unit>(a[i]));
    const int y = foldAscii(static_cast<Unit>(b[i]));
    // Stopping at the first difference or a shared terminator keeps both reads inside their
    // strings: "ab" against "abc" ends with 0 - 99 = -99.
    if (x != y || x == 0) return x - y;
  }
  return 0;
}

}  // namespace

// Bytes compare as unsigned, as the runtime's do.
extern "C" int _stricmp(const char* a, const char* b) {
  return compareFolded<char, unsigned char>(a, b, static_cast<size_t>(-1));
}

extern "C" int _strnicmp(const char* a, const char* b, size_t count) {
  return compareFolded<char, unsigned char>(a, b, count);
}

extern "C" int _wcsicmp(const wchar_t* a, const wchar_t* b) {
  return compareFolded<wchar_t, wchar_t>(a, b, static_cast<size_t>(-1));
}

extern "C" int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count) {
  return compareFolded<wchar_t, wchar_t>(a, b, count);
}
