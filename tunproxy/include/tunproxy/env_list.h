// The environment list the engine keeps for the programs it starts.
#pragma once

#include "tunproxy/mem_arena.h"

struct env_item {
  char* string;  // name=value
  env_item* next;
};

// Owned by an arena (the arena releases everything) or, with no arena, by
// the heap (free_env_list releases everything).
struct env_list {
  mem_arena* arena;
  env_item* list;
};

// An empty list; with no arena it is heap-owned.
env_list* new_env_list(mem_arena* arena);

// Sets the variable (names keep only letters, digits and "_", values only
// printable characters); without a value removes it.
void env_list_set(env_list* es, const char* name, const char* value);

// Puts a name=value text at the head, replacing an entry of the same name.
void env_list_add(env_list* es, const char* str);

// Unlinks the first entry whose name equals the name in str (which may be a
// bare name or name=value); with release, wipes and releases it.
bool env_list_remove(const char* str, bool release, env_item** list);

void free_env_list(env_list* es);

// The zero-separated block a child process gets, or none (the child then
// inherits the program's environment). Entries that begin with "password"
// are left out; a default PATH is added when the list has none. Released
// with free.
char* env_block(const env_list* es);
