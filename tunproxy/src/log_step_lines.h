// Where log_msg hands each finished line.
#pragma once

#include <cstddef>

// Gathers the line when the calling thread is inside a LogStep, else writes it at once.
void log_step_write_line(const char* bytes, size_t length);
