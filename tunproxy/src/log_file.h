// The file behind the engine log: opened by the first line, bounded in size.
#pragma once

#include <cstddef>
#include <cstdint>

// Appends one whole line after the lines that wait, and flushes them all; a line that would
// take "app.log" past LOG_FILE_SIZE_LIMIT first moves the file to "app.log.1" and starts a
// new one. When the file cannot be opened the lines are dropped and the next line tries again.
// "app.log" is used only as a regular file: a link there is neither followed nor replaced.
void log_file_write(const char* bytes, size_t length);

// Hands on several whole lines, back to back in `bytes`, line k ending at line_ends[k]: they
// wait with those of other steps and go out in one write once a block is full or
// LOG_WAIT_MS have passed (log_step.h). A switch of files falls between two lines as it does
// for single lines. When the process ends, at its exit or by a console control event (the
// session's end), the lines that wait are written first, and every line after that at once,
// behind any lines that still wait.
void log_file_write_lines(const char* bytes, const uint32_t* line_ends, size_t count);

// Writes the lines that wait and closes the file; the next line opens (and empties)
// "app.log" anew.
void log_file_close();
