// The file behind the engine log: opened by the first line, bounded in size.
#pragma once

#include <cstddef>
#include <cstdint>

// Appends one whole line and flushes it; a line that would take "app.log" past
// LOG_FILE_SIZE_LIMIT first moves the file to "app.log.1" and starts a new one. When the
// file cannot be opened the line is dropped and the next line tries again.
void log_file_write(const char* bytes, size_t length);

// Appends several whole lines, back to back in `bytes`, line k ending at line_ends[k]; they
// go out with one write unless the file fills among them, in which case the switch falls
// between two lines as it does for single lines.
void log_file_write_lines(const char* bytes, const uint32_t* line_ends, size_t count);

// Closes the file; the next line opens (and empties) "app.log" anew.
void log_file_close();
