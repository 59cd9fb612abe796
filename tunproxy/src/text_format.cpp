#include "tunproxy/text_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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

namespace {

// The decimal digits of value at out; their count. Two digits at a time, written in place
// from the last: every log line's time, thread and packet sizes carry numbers.
size_t decimal_digits(char* out, unsigned long long value) {
  static const char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  size_t count = 1;
  for (unsigned long long rest = value; rest >= 10; rest /= 10) ++count;
  char* at = out + count;
  while (value >= 100) {
    const unsigned pair = static_cast<unsigned>(value % 100);
    value /= 100;
    at -= 2;
    memcpy(at, pairs + 2 * pair, 2);
  }
  if (value >= 10) {
    memcpy(at - 2, pairs + 2 * value, 2);
  } else {
    at[-1] = static_cast<char>('0' + value);
  }
  return count;
}

}  // namespace

size_t append_decimal(char* out, int value) {
  const unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  size_t n = 0;
  if (value < 0) out[n++] = '-';
  return n + decimal_digits(out + n, magnitude);
}

namespace {

// Writes what fits below size - 1 and counts everything, as vsnprintf does.
struct BoundedText {
  char* target;
  size_t size;
  size_t length = 0;

  void put(const char* text, size_t n) {
    if (length + 1 < size) {
      const size_t room = size - 1 - length;
      memcpy(target + length, text, n < room ? n : room);
    }
    length += n;
  }
};

size_t unsigned_digits(char* out, unsigned long long value, unsigned base) {
  if (base == 10) return decimal_digits(out, value);
  static const char digits[] = "0123456789abcdef";
  char reversed[24];
  size_t count = 0;
  do {
    reversed[count++] = digits[value % base];
    value /= base;
  } while (value != 0);
  for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

enum class Width { INT, LONG, LONG_LONG, SIZE };

// Reads a length modifier this formatter knows (l, ll, z) at p.
Width read_width(const char*& p) {
  if (*p == 'l') {
    ++p;
    if (*p != 'l') return Width::LONG;
    ++p;
    return Width::LONG_LONG;
  }
  if (*p == 'z') {
    ++p;
    return Width::SIZE;
  }
  return Width::INT;
}

// Whether every conversion of format is one the formatter below makes itself. Asked before
// any value is read, so that the others go to the C library with the values untouched: a copy
// of the values made just in case costs more than the line.
bool made_here(const char* format) {
  for (const char* p = strchr(format, '%'); p != nullptr; p = strchr(p, '%')) {
    ++p;
    const Width width = read_width(p);
    switch (*p) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
        break;
      case '%':
      case 's':
      case 'c':
        if (width != Width::INT) return false;
        break;
      default:
        return false;
    }
    ++p;
  }
  return true;
}

}  // namespace

int format_log_text(char* target, size_t size, const char* format, va_list args) {
  if (!made_here(format)) return vsnprintf(target, size, format, args);
  BoundedText out{target, size};
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      const char* next = strchr(p, '%');
      const size_t run = next != nullptr ? static_cast<size_t>(next - p) : strlen(p);
      out.put(p, run);
      p += run;
      continue;
    }
    ++p;
    const Width width = read_width(p);
    char digits[24];
    switch (*p) {
      case '%':
        out.put("%", 1);
        break;
      case 'd':
      case 'i': {
        long long value = width == Width::INT         ? va_arg(args, int)
                          : width == Width::LONG      ? va_arg(args, long)
                          : width == Width::LONG_LONG ? va_arg(args, long long)
                                                      : static_cast<long long>(va_arg(args, ptrdiff_t));
        size_t n = 0;
        unsigned long long magnitude = static_cast<unsigned long long>(value);
        if (value < 0) {
          digits[n++] = '-';
          magnitude = 0ull - magnitude;
        }
        n += unsigned_digits(digits + n, magnitude, 10);
        out.put(digits, n);
        break;
      }
      case 'u':
      case 'x': {
        unsigned long long value = width == Width::INT         ? va_arg(args, unsigned)
                                   : width == Width::LONG      ? va_arg(args, unsigned long)
                                   : width == Width::LONG_LONG ? va_arg(args, unsigned long long)
                                                               : va_arg(args, size_t);
        out.put(digits, unsigned_digits(digits, value, *p == 'x' ? 16 : 10));
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        // What the C library writes for a null string.
        if (text == nullptr) text = "(null)";
        out.put(text, strlen(text));
        break;
      }
      default: {  // 'c', the only one left that made_here lets through
        const char c = static_cast<char>(va_arg(args, int));
        out.put(&c, 1);
        break;
      }
    }
    ++p;
  }
  if (size > 0) target[out.length < size ? out.length : size - 1] = '\0';
  return static_cast<int>(out.length);
}
