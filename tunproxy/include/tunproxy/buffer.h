// The engine's byte descriptor: capacity, offset, length and data.
#pragma once

#include <cstdint>

#include "tunproxy/mem_arena.h"

struct buffer {
  int capacity;
  int offset;
  int len;  // negative: the buffer is invalid
  uint8_t* data;
};

// Sizes above this are refused with a fatal message.
constexpr int BUF_SIZE_MAX = 999999;

inline bool buf_valid(const buffer* buf) { return buf->data != nullptr && buf->len >= 0; }
inline int BLEN(const buffer* buf) { return buf_valid(buf) ? buf->len : 0; }
inline uint8_t* buf_data(const buffer* buf) { return buf_valid(buf) ? buf->data + buf->offset : nullptr; }

// A zeroed heap block; an empty descriptor for a refused size.
buffer buf_alloc(int size);
buffer buf_alloc_arena(int size, mem_arena* arena);
void buf_release(buffer* buf);
void buf_wrap(buffer* buf, uint8_t* memory, int size);

bool buf_safe(const buffer* buf);
bool buf_append(buffer* buf, const void* bytes, int n);
bool buf_copy(buffer* buf, const buffer* source);
bool buf_append_u8(buffer* buf, uint8_t byte);
bool buf_append_u32be(buffer* buf, uint32_t value);
bool buf_skip(buffer* buf, int n);

// Formats into the free space; true when nothing was cut.
bool buf_append_fmt(buffer* buf, const char* format, ...) __attribute__((format(printf, 2, 3)));
