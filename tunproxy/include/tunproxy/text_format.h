// Bounded formatting and hex dumps for log texts.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "tunproxy/mem_arena.h"

// Formats into target, always terminated at size - 1; true when nothing was
// cut (size 0: false).
bool format_text(char* target, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// vsnprintf's text, cut and result, made without the C library for the conversions log
// lines use (%s, %c, %d, %i, %u, %x, each with no flags, width or precision, plain or with l,
// ll or z); a format with any other conversion is handed to vsnprintf whole.
int format_log_text(char* target, size_t size, const char* format, va_list args);

// A format read once, for a call site whose format never changes (a literal): its runs of
// text between conversions, so that a line is made without looking for them again.
struct log_format_shape {
  static constexpr int MAX_CONVERSIONS = 8;
  struct conversion {
    uint16_t text_begin;   // the text before it, in format
    uint16_t text_length;
    char kind;             // 'd', 's', '%', ...
    uint8_t width;         // the length modifier
  };

  explicit log_format_shape(const char* format);

  const char* format;
  // Every conversion is one format_log_text makes itself, and the format is short enough for
  // a shape; otherwise the shape only holds the format.
  bool made_here = false;
  bool text_line_feed = false;  // the format's own text holds a line feed
  int conversion_count = 0;
  conversion conversions[MAX_CONVERSIONS] = {};
  uint16_t tail_begin = 0;  // the text after the last conversion
  uint16_t tail_length = 0;
};

// format_log_text for a shaped format. *line_feed is false when the text written holds no line
// feed (true may also mean one that fell beyond the cut).
int format_log_text_shaped(char* target, size_t size, const log_format_shape& shape, va_list args, bool* line_feed);

// The decimal digits of value (with a leading '-'), unterminated; at most 11 characters.
size_t append_decimal(char* out, int value);

// "%02x" per byte, a blank before bytes 4, 8, 12 ...
char* format_hex(const uint8_t* bytes, int n, mem_arena* arena);
