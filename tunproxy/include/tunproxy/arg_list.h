// Argument lists of the programs the engine starts, and the format language that builds
// them: terms split at white space, each a literal word or one of "%s", "%d", "%u",
// "%s/%d", "%s%sc" (two texts joined) and "%sc" (a text split into up to 16 words).
#pragma once

#include "tunproxy/mem_arena.h"

struct arg_list {
  unsigned capacity;
  unsigned argc;
  char** argv;  // owned texts, a zero after the last
};

void arg_list_reset(arg_list* a);
// Makes room for n items and the terminating zero.
void arg_list_reserve(arg_list* a, unsigned n);
void arg_list_push(arg_list* a, const char* text);

// Rebuilds the list from the format.
void arg_list_printf(arg_list* a, const char* format, ...);
// Appends to it.
void arg_list_printf_cat(arg_list* a, const char* format, ...);

// The items joined by single blanks.
char* arg_list_text(const arg_list* a, mem_arena* arena);
// Logs that text (flags 3) when the debug level is 3 or more.
void arg_list_log(const arg_list* a);
