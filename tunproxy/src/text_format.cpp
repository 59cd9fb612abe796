#include "tunproxy/text_format.h"

#include <cstdarg>
#include <cstdio>

bool format_text(char* target, size_t size, const char* format, ...) {
  if (size == 0) {
    return false;
  }
  va_list args;
  va_start(args, format);
  int wanted = vsnprintf(target, size, format, args);
  va_end(args);
  target[size - 1] = '\0';
  return wanted >= 0 && static_cast<size_t>(wanted) < size;
}

char* format_hex(const uint8_t* bytes, int n, mem_arena* arena) {
  if (n < 0) {
    n = 0;
  }
  size_t size = 2 * static_cast<size_t>(n) + n / 4 + 2;
  char* text = static_cast<char*>(arena_alloc(arena, size));
  char* out = text;
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < n; ++i) {
    if (i > 0 && i % 4 == 0) {
      *out++ = ' ';
    }
    *out++ = digits[bytes[i] >> 4];
    *out++ = digits[bytes[i] & 0xF];
  }
  *out = '\0';
  return text;
}

size_t append_decimal(char* out, int value) {
  char digits[12];
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t n = 0;
  if (value < 0) out[n++] = '-';
  while (count > 0) out[n++] = digits[--count];
  return n;
}
