/*
 * Hands out zeroed memory whose blocks are chained through a pointer kept in front of each one, so
 * a single arena_free releases everything an arena gave out.
 */
#include "tunproxy/mem_arena.h"

#include <cstdlib>
#include <cstring>

#include "tunproxy/log.h"

void* arena_alloc(mem_arena* arena, size_t size) {
  // Without an arena the block has no link in front, and the caller releases it with free.
  if (arena == nullptr) {
    void* bytes = calloc(1, size == 0 ? 1 : size);
    if (bytes == nullptr) {
      out_of_memory();
    }
    return bytes;
  }
  // The link pointer adds to the size, and a sum past SIZE_MAX would wrap to a tiny block.
  if (size > SIZE_MAX - sizeof(void*)) {
    out_of_memory();
  }
  void* block = calloc(1, sizeof(void*) + size);
  if (block == nullptr) {
    out_of_memory();
  }
  *static_cast<void**>(block) = arena->head;
  arena->head = block;
  return static_cast<char*>(block) + sizeof(void*);
}

void arena_free(mem_arena* arena) {
  void* block = arena->head;
  while (block != nullptr) {
    void* previous = *static_cast<void**>(block);
    free(block);
    block = previous;
  }
  arena->head = nullptr;
}

char* string_copy(const char* text, mem_arena* arena) {
  if (text == nullptr) {
    return nullptr;
  }
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(arena_alloc(arena, n));
  memcpy(copy, text, n);
  return copy;
}
