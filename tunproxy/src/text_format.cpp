#include "tunproxy/text_format.h"

#include <algorithm>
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

namespace {

// One run of plain text, and the conversion after it (kind 0 at the format's end).
struct FormatPiece {
  const char* text;
  size_t length;
  char kind;
  Width width;
};

// The pieces of a format, read as it goes.
struct ScannedPieces {
  const char* p;
  FormatPiece next() {
    const char* percent = strchr(p, '%');
    FormatPiece piece{p, percent != nullptr ? static_cast<size_t>(percent - p) : strlen(p), 0, Width::INT};
    if (percent == nullptr) return piece;
    p = percent + 1;
    piece.width = read_width(p);
    piece.kind = *p++;
    return piece;
  }
};

// The pieces a shape holds.
struct ShapedPieces {
  const log_format_shape& shape;
  int index = 0;
  FormatPiece next() {
    if (index == shape.conversion_count) {
      return {shape.format + shape.tail_begin, shape.tail_length, 0, Width::INT};
    }
    const log_format_shape::conversion& c = shape.conversions[index++];
    return {shape.format + c.text_begin, c.text_length, c.kind, static_cast<Width>(c.width)};
  }
};

// Formats the pieces, every one of them made here; counts line feeds in the values of %s and
// %c into *value_line_feed when it is given.
template <class Pieces>
int format_pieces(char* target, size_t size, Pieces pieces, va_list args, bool* value_line_feed) {
  BoundedText out{target, size};
  for (;;) {
    const FormatPiece piece = pieces.next();
    out.put(piece.text, piece.length);
    if (piece.kind == 0) break;
    const Width width = piece.width;
    char digits[24];
    switch (piece.kind) {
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
        out.put(digits, unsigned_digits(digits, value, piece.kind == 'x' ? 16 : 10));
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        // What the C library writes for a null string.
        if (text == nullptr) text = "(null)";
        const size_t length = strlen(text);
        if (value_line_feed != nullptr && memchr(text, '\n', length) != nullptr) *value_line_feed = true;
        out.put(text, length);
        break;
      }
      default: {  // 'c', the only one left that made_here lets through
        const char c = static_cast<char>(va_arg(args, int));
        if (value_line_feed != nullptr && c == '\n') *value_line_feed = true;
        out.put(&c, 1);
        break;
      }
    }
  }
  if (size > 0) target[out.length < size ? out.length : size - 1] = '\0';
  return static_cast<int>(out.length);
}

}  // namespace

int format_log_text(char* target, size_t size, const char* format, va_list args) {
  if (!made_here(format)) return vsnprintf(target, size, format, args);
  return format_pieces(target, size, ScannedPieces{format}, args, nullptr);
}

log_format_shape::log_format_shape(const char* format_text) : format(format_text) {
  made_here = ::made_here(format);
  text_line_feed = strchr(format, '\n') != nullptr;
  if (!made_here) return;
  ScannedPieces pieces{format};
  for (;;) {
    const FormatPiece piece = pieces.next();
    const size_t begin = static_cast<size_t>(piece.text - format);
    if (begin + piece.length > UINT16_MAX) break;
    if (piece.kind == 0) {
      tail_begin = static_cast<uint16_t>(begin);
      tail_length = static_cast<uint16_t>(piece.length);
      return;
    }
    if (conversion_count == MAX_CONVERSIONS) break;
    conversions[conversion_count++] = {static_cast<uint16_t>(begin), static_cast<uint16_t>(piece.length), piece.kind,
                                       static_cast<uint8_t>(piece.width)};
  }
  // Too long or too many conversions for a shape: the format is read anew every time.
  made_here = false;
}

int format_log_text_shaped(char* target, size_t size, const log_format_shape& shape, va_list args,
                           bool* line_feed) {
  if (!shape.made_here) {
    const int result = vsnprintf(target, size, shape.format, args);
    const size_t written = result < 0 || size == 0 ? 0 : std::min(static_cast<size_t>(result), size - 1);
    *line_feed = memchr(target, '\n', written) != nullptr;
    return result;
  }
  *line_feed = shape.text_line_feed;
  return format_pieces(target, size, ShapedPieces{shape}, args, line_feed);
}
