// Where log_msg makes each line.
#pragma once

#include <cstddef>

#include "tunproxy/log.h"

// Room for the time, the message with every line feed doubled, the thread id and the ends.
constexpr size_t LOG_LINE_MAX = 64 + 2 * LOG_MESSAGE_MAX + 32;

// Room for one line of up to LOG_LINE_MAX bytes after the lines the calling thread's step has
// gathered, so that the line is made in its place; null when the thread is in no step.
char* log_step_line_room();

// Counts the line just made in the room, `length` bytes, among the step's lines.
void log_step_line_written(size_t length);
