// The file behind the engine log: opened by the first line, bounded in size.
#pragma once

#include <cstddef>

// Appends one whole line and flushes it; a line that would take "app.log" past
// LOG_FILE_SIZE_LIMIT first moves the file to "app.log.1" and starts a new one. When the
// file cannot be opened the line is dropped and the next line tries again.
void log_file_write(const char* bytes, size_t length);

// Closes the file; the next line opens (and empties) "app.log" anew.
void log_file_close();
