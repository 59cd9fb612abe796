// Starting other programs, hidden, and the program itself.
#pragma once

#include "tunproxy/arg_list.h"
#include "tunproxy/env_list.h"

// Runs the program a->argv[0] with the arguments and the environment of es (none: the
// program's own), waits for it and tells whether it exited with 0; otherwise logs the
// message, when given, with the exit code.
bool tunproxy_execve(const arg_list* a, const env_list* es, const char* exit_status_msg);

// The command line as the child gets it: printable characters only (quotes, line breaks
// and the rest become "_"), an argument with white space enclosed in quotes.
char* execve_command_line(const arg_list* a, mem_arena* arena);

// Starts the program's own file with the command line, hidden, without waiting.
void fork_to_self(const char* cmdline);
