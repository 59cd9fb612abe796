// Short-lived allocations released in one step at the end of an operation.
#pragma once

#include <cstddef>

// The head of a list of heap blocks, none when empty. Every block is laid out
// as [pointer to the previous head][the caller's bytes]; the networking
// library walks this list itself, so the layout is part of the interface.
struct mem_arena {
  void* head;
};

// Bytes of the size asked for, zeroed, in the arena; on the plain heap (to be
// released with free) when no arena is given. Never returns none: running out
// of memory ends the process.
void* arena_alloc(mem_arena* arena, size_t size);

// Releases every block and leaves the arena empty.
void arena_free(mem_arena* arena);

// A copy of the text in the arena, or none for none.
char* string_copy(const char* text, mem_arena* arena);
