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
  return log_file != nullptr;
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

}  // namespace

void log_file_write(const char* bytes, size_t length) {
  std::lock_guard<std::mutex> lock(file_mutex);
  if (log_file != nullptr && file_size > 0 && file_size + length > LOG_FILE_SIZE_LIMIT) {
    switch_files_locked();
  }
  if (log_file == nullptr && !open_locked()) return;
  const size_t written = fwrite(bytes, 1, length, log_file);
  fflush(log_file);
  file_size += written;
}

void log_file_close() {
  std::lock_guard<std::mutex> lock(file_mutex);
  if (log_file != nullptr) {
    fclose(log_file);
    log_file = nullptr;
  }
}
