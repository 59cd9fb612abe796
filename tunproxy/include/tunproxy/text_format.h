// Bounded formatting and hex dumps for log texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tunproxy/mem_arena.h"

// Formats into target, always terminated at size - 1; true when nothing was
// cut (size 0: false).
bool format_text(char* target, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The decimal digits of value (with a leading '-'), unterminated; at most 11 characters.
size_t append_decimal(char* out, int value);

// "%02x" per byte, a blank before bytes 4, 8, 12 ...
char* format_hex(const uint8_t* bytes, int n, mem_arena* arena);
