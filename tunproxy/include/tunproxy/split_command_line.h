// Splitting one line into words as an options parser does.
#pragma once

#include "tunproxy/mem_arena.h"

constexpr int SPLIT_MAX_PARAMS = 16;
constexpr int SPLIT_MAX_PARAM_LEN = 256;

// Words separated by white space; double and single quotes enclose a word; a backslash
// makes the next character literal (not inside single quotes); ";" or "#" where a word
// would begin ends the line. At most max_params words (up to SPLIT_MAX_PARAMS) of at most
// SPLIT_MAX_PARAM_LEN characters, in the arena. Returns the number of words, 0 on error.
int split_command_line(const char* line, char* params[], int max_params, mem_arena* arena);
