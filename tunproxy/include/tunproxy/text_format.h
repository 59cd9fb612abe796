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

// The decimal digits of value (with a leading '-'), unterminated; at most 11 characters.
size_t append_decimal(char* out, int value);

// "%02x" per byte, a blank before bytes 4, 8, 12 ...
char* format_hex(const uint8_t* bytes, int n, mem_arena* arena);
