/*
 * Byte buffers over heap, arena or borrowed memory. The content is the len bytes starting at
 * offset: appends write behind it and buf_skip takes from its front. An append without enough room
 * returns false and changes nothing, except buf_append_fmt, which keeps the part that fits.
 */
#include "tunproxy/buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tunproxy/log.h"

namespace {

// Appending more than this at once is refused whatever the room.
constexpr int APPEND_MAX = 1000000;

bool size_acceptable(int size) {
  if (size < 0 || size > BUF_SIZE_MAX) {
    ENGINE_LOG(M_FATAL, "fatal buffer size error, size=%lu", static_cast<unsigned long>(static_cast<unsigned>(size)));
    return false;
  }
  return true;
}

// Added in 64 bits, so two large int values cannot overflow before the comparison with the
// capacity.
int64_t content_end(const buffer* buf) { return static_cast<int64_t>(buf->offset) + buf->len; }

}  // namespace

buffer buf_alloc(int size) {
  buffer buf{};
  if (!size_acceptable(size)) {
    return buf;
  }
  // calloc may return null for zero bytes, which would pass for a lack of memory, so size 0 still
  // takes one byte.
  buf.data = static_cast<uint8_t*>(calloc(1, size == 0 ? 1 : size));
  if (buf.data == nullptr) {
    out_of_memory();
  }
  buf.capacity = size;
  return buf;
}

buffer buf_alloc_arena(int size, mem_arena* arena) {
  buffer buf{};
  if (!size_acceptable(size)) {
    return buf;
  }
  buf.data = static_cast<uint8_t*>(arena_alloc(arena, size));
  buf.capacity = size;
  if (size > 0) {
    buf.data[0] = 0;
  }
  return buf;
}

// Only for memory that free accepts, such as that of buf_alloc; an arena's memory goes with its
// arena.
void buf_release(buffer* buf) {
  free(buf->data);
  *buf = buffer{};
}

void buf_wrap(buffer* buf, uint8_t* memory, int size) {
  *buf = buffer{};
  if (!size_acceptable(size)) {
    return;
  }
  buf->capacity = size;
  buf->data = memory;
  if (size > 0 && memory != nullptr) {
    memory[0] = 0;
  }
}

bool buf_safe(const buffer* buf) {
  return buf->data != nullptr && buf->len >= 0 && buf->offset >= 0 && content_end(buf) <= buf->capacity;
}

bool buf_append(buffer* buf, const void* bytes, int n) {
  if (!buf_valid(buf) || n < 0 || n >= APPEND_MAX || buf->offset < 0) {
    return false;
  }
  // With capacity 10, offset 2 and len 5, three more bytes fit exactly and four are refused.
  if (content_end(buf) + n > buf->capacity) {
    return false;
  }
  if (n > 0) {
    memcpy(buf->data + buf->offset + buf->len, bytes, n);
  }
  buf->len += n;
  return true;
}

bool buf_copy(buffer* buf, const buffer* source) { return buf_append(buf, buf_data(source), BLEN(source)); }

bool buf_append_u8(buffer* buf, uint8_t byte) {
  if (!buf_valid(buf) || buf->offset < 0 || content_end(buf) >= buf->capacity) {
    return false;
  }
  buf->data[buf->offset + buf->len] = byte;
  buf->len += 1;
  return true;
}

bool buf_append_u32be(buffer* buf, uint32_t value) {
  // Highest byte first, whatever the machine's order: 0x01020304 is stored as 01 02 03 04.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return buf_append(buf, bytes, 4);
}

bool buf_skip(buffer* buf, int n) {
  if (!buf_valid(buf) || n < 0 || buf->len < n) {
    return false;
  }
  // Nothing moves, so skipped bytes do not become room for later appends.
  buf->offset += n;
  buf->len -= n;
  return true;
}

bool buf_append_fmt(buffer* buf, const char* format, ...) {
  if (!buf_valid(buf) || buf->offset < 0) {
    return false;
  }
  int64_t room = buf->capacity - content_end(buf);
  if (room <= 0) {
    return false;
  }
  char* target = reinterpret_cast<char*>(buf->data + buf->offset + buf->len);
  va_list args;
  va_start(args, format);
  int wanted = vsnprintf(target, static_cast<size_t>(room), format, args);
  va_end(args);
  target[room - 1] = '\0';
  // Counts what was really written, without the terminator. With room for 5, "hello" is stored as
  // "hell", len grows by 4 and the result is false, since 5 is not below 5.
  buf->len += static_cast<int>(strlen(target));
  return wanted >= 0 && wanted < room;
}
