#include "log_file.h"

#include <cstdio>
#include <mutex>

#include "tunproxy/log.h"

namespace {

constexpr char LOG_FILE_NAME[] = "app.log";
constexpr char OLD_LOG_FILE_NAME[] = "app.log.1";

// Held for one line's write, so that lines never interleave and a switch of files falls
// between two lines.
std::mutex file_mutex;
FILE* log_file = nullptr;
size_t file_size = 0;

bool open_locked() {
  // Lines carry their own CR LF, so the file is written as bytes.
  log_file = fopen(LOG_FILE_NAME, "wb+");
  file_size = 0;
  if (log_file == nullptr) return false;
  // Every write is whole lines that go out at once: the stream hands them on without copying
  // them into a buffer of its own first, still with one write for each.
  setvbuf(log_file, nullptr, _IONBF, 0);
  return true;
}

// A user who leaves the tunnel up at the debug level would otherwise fill the disk: the
// engine keeps the current file and the one before it.
void switch_files_locked() {
  fclose(log_file);
  log_file = nullptr;
  // The first switch finds no older file; one that cannot go makes the rename fail below.
  (void)remove(OLD_LOG_FILE_NAME);
  if (rename(LOG_FILE_NAME, OLD_LOG_FILE_NAME) != 0) {
    fputs("Tunproxy: cannot move app.log to app.log.1, starting it anew\n", stderr);
  }
}

// Writes bytes that hold whole lines and flushes them.
void append_locked(const char* bytes, size_t length) {
  if (log_file == nullptr && !open_locked()) return;
  const size_t written = fwrite(bytes, 1, length, log_file);
  fflush(log_file);
  file_size += written;
}

void switch_if_full_locked(size_t length) {
  if (log_file != nullptr && file_size > 0 && file_size + length > LOG_FILE_SIZE_LIMIT) {
    switch_files_locked();
  }
}

}  // namespace

void log_file_write(const char* bytes, size_t length) {
  std::lock_guard<std::mutex> lock(file_mutex);
  switch_if_full_locked(length);
  append_locked(bytes, length);
}

void log_file_write_lines(const char* bytes, const uint32_t* line_ends, size_t count) {
  std::lock_guard<std::mutex> lock(file_mutex);
  size_t begin = 0;
  size_t k = 0;
  while (k < count) {
    switch_if_full_locked(line_ends[k] - begin);
    if (log_file == nullptr && !open_locked()) return;
    // The longest run of lines that still fits the file, at least one line.
    const size_t room = file_size < LOG_FILE_SIZE_LIMIT ? LOG_FILE_SIZE_LIMIT - file_size : 0;
    size_t end = k + 1;
    while (end < count && line_ends[end] - begin <= room) ++end;
    append_locked(bytes + begin, line_ends[end - 1] - begin);
    begin = line_ends[end - 1];
    k = end;
  }
}

void log_file_close() {
  std::lock_guard<std::mutex> lock(file_mutex);
  if (log_file != nullptr) {
    fclose(log_file);
    log_file = nullptr;
  }
}
