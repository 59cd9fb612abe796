#include "log_file.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "common/idle_give_back.h"
#include "tunproxy/log.h"
#include "tunproxy/log_step.h"

namespace {

constexpr char LOG_FILE_NAME[] = "app.log";
constexpr char OLD_LOG_FILE_NAME[] = "app.log.1";

// At full speed the data path logs some 100 MB a second, and a write's cost in the kernel
// falls steeply with its size: the lines of ended steps go out in blocks of this size.
constexpr size_t BLOCK_SIZE = 256 * 1024;
// A thread that fills a block while another one writes leaves its lines waiting, up to this
// much; then it waits its turn.
constexpr size_t WAITING_LIMIT = 4 * BLOCK_SIZE;

// Whole lines, line k ending at ends[k].
struct Lines {
  std::string bytes;
  std::vector<uint32_t> ends;
};

// Gives back the room of both buffers (an empty string assigned would keep it).
void release(Lines& lines) {
  std::string().swap(lines.bytes);
  std::vector<uint32_t>().swap(lines.ends);
}

// Locks in this order: written, then waiting.
struct LogFile {
  std::mutex written;  // the file and the order of writes; held for a whole write
  HANDLE file = INVALID_HANDLE_VALUE;
  size_t size = 0;
  bool allowed = true;                 // false: the program's folder is not its own; guarded by written
  DWORD reported = ERROR_SUCCESS;      // the open failure last told of; guarded by written
  Lines writing;  // what the writer took from waiting; guarded by written
  bool written_since_look = false;  // waiting lines were written since the give-back's last look; guarded by written

  std::mutex waiting_lock;
  Lines waiting;                     // handed on by ended steps, not yet written
  std::condition_variable arrived;   // lines wait where none did
  bool writer_running = false;       // guarded by waiting_lock
  bool ending = false;               // the process is ending: lines go out at once; guarded by waiting_lock
};

// Never freed: the writer thread runs until the process ends.
LogFile& state = *new LogFile;

// Tells once of a file that cannot be opened or written, on the debugger output: the log
// cannot say it.
void report_failure_locked(const char* what, DWORD error) {
  if (error == state.reported) return;
  state.reported = error;
  char text[160];
  if (error == ERROR_CANT_ACCESS_FILE) {
    snprintf(text, sizeof text,
             "Tunproxy: app.log is a link or not a regular file; it is left alone and the log is not written\n");
  } else {
    snprintf(text, sizeof text, "Tunproxy: cannot %s app.log (error %lu); log lines are dropped\n", what,
             static_cast<unsigned long>(error));
  }
  OutputDebugStringA(text);
}

bool open_locked() {
  if (!state.allowed) return false;
  // A link planted at the name is not followed (its target would be emptied), and anything but
  // a regular file is refused at once.
  state.file = CreateFileA(LOG_FILE_NAME, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  state.size = 0;
  if (state.file == INVALID_HANDLE_VALUE) {
    report_failure_locked("open", GetLastError());
    return false;
  }
  state.reported = ERROR_SUCCESS;
  return true;
}

void close_locked() {
  if (state.file == INVALID_HANDLE_VALUE) return;
  CloseHandle(state.file);
  state.file = INVALID_HANDLE_VALUE;
}

// A user who leaves the tunnel up at the debug level would otherwise fill the disk: the
// engine keeps the current file and the one before it.
void switch_files_locked() {
  close_locked();
  // The first switch finds no older file; one that cannot go makes the move fail below.
  (void)DeleteFileA(OLD_LOG_FILE_NAME);
  if (!MoveFileExA(LOG_FILE_NAME, OLD_LOG_FILE_NAME, 0)) {
    OutputDebugStringA("Tunproxy: cannot move app.log to app.log.1, starting it anew\n");
  }
}

// Writes bytes that hold whole lines and flushes them.
void append_locked(const char* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    DWORD n = 0;
    if (!WriteFile(state.file, bytes + done, static_cast<DWORD>(length - done), &n, nullptr) || n == 0) {
      report_failure_locked("write", GetLastError());
      break;
    }
    done += n;
  }
  state.size += done;
}

// Writes whole lines, as few writes as the size bound allows: a switch of files falls
// between two lines. When the file cannot be opened the lines are dropped.
void write_lines_locked(const char* bytes, const uint32_t* line_ends, size_t count) {
  size_t begin = 0;
  size_t k = 0;
  while (k < count) {
    const size_t first = line_ends[k] - begin;
    if (state.file != INVALID_HANDLE_VALUE && state.size > 0 && state.size + first > LOG_FILE_SIZE_LIMIT) {
      switch_files_locked();
    }
    if (state.file == INVALID_HANDLE_VALUE && !open_locked()) return;
    // The longest run of lines that still fits the file, at least one line.
    const size_t room = state.size < LOG_FILE_SIZE_LIMIT ? LOG_FILE_SIZE_LIMIT - state.size : 0;
    size_t end = k + 1;
    while (end < count && line_ends[end] - begin <= room) ++end;
    append_locked(bytes + begin, line_ends[end - 1] - begin);
    begin = line_ends[end - 1];
    k = end;
  }
}

void write_waiting_locked() {
  {
    std::lock_guard<std::mutex> lock(state.waiting_lock);
    if (state.waiting.ends.empty()) return;
    std::swap(state.writing, state.waiting);
  }
  state.written_since_look = true;
  write_lines_locked(state.writing.bytes.data(), state.writing.ends.data(), state.writing.ends.size());
  // The lines of a transfer grow the buffers up to their limit; once a write is small again
  // that room goes back (the two buffers take turns, so both go within two writes).
  if (state.writing.bytes.capacity() > BLOCK_SIZE && state.writing.bytes.size() < BLOCK_SIZE / 4) {
    release(state.writing);
    return;
  }
  state.writing.bytes.clear();
  state.writing.ends.clear();
}

// Writes lines after the ones that wait, so that no line overtakes one handed on before it
// (on its own thread among them).
void write_after_waiting_locked(const char* bytes, const uint32_t* line_ends, size_t count) {
  write_waiting_locked();
  write_lines_locked(bytes, line_ends, count);
}

// A writer with nothing to write for this long ends; the next handed-on line starts another.
// Long enough that traffic a second apart (a ping) does not start a thread for each packet.
constexpr DWORD WRITER_IDLE_MS = 100 * LOG_WAIT_MS;

// The writer ends; its buffers go back at the give-back's next look. Called with waiting_lock
// held through `waiting`, which it releases.
void end_writer(std::unique_lock<std::mutex>& waiting) {
  state.writer_running = false;
  waiting.unlock();
}

// The program's idle give-back looks: a log that wrote no waiting lines since the last look keeps
// no room (after a transfer both buffers hold up to WAITING_LIMIT). A write under way is busy.
bool look_for_quiet() {
  std::unique_lock<std::mutex> written(state.written, std::try_to_lock);
  if (!written.owns_lock()) return true;
  const bool busy = state.written_since_look;
  state.written_since_look = false;
  if (busy) return true;
  release(state.writing);
  std::lock_guard<std::mutex> waiting(state.waiting_lock);
  if (!state.waiting.ends.empty()) return true;
  release(state.waiting);
  return false;
}

// Never freed, as the state it looks at.
IdleGiveBack::Member& give_back = *new IdleGiveBack::Member(&look_for_quiet);

// Lines that wait reach the file within LOG_WAIT_MS, also when no more come after them.
DWORD WINAPI writer_main(LPVOID) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(state.waiting_lock);
      if (!state.arrived.wait_for(lock, std::chrono::milliseconds(WRITER_IDLE_MS),
                                  [] { return !state.waiting.ends.empty(); })) {
        end_writer(lock);
        return 0;
      }
    }
    Sleep(LOG_WAIT_MS);
    std::lock_guard<std::mutex> lock(state.written);
    write_waiting_locked();
  }
}

// The process ends (a log-off, a shutdown, a close asked for by a signal) without running its
// exit functions: what waits is written now, and every later line at once.
BOOL WINAPI on_console_end(DWORD) {
  {
    std::lock_guard<std::mutex> lock(state.waiting_lock);
    state.ending = true;
  }
  log_file_write_waiting();
  return FALSE;  // the handlers registered before this one run too
}

// Called with waiting_lock held. Without the thread, lines are written as they come.
bool start_writer_locked() {
  if (state.ending) return false;
  if (state.writer_running) return true;
  // Whichever way the program ends, no handed-on line is left behind.
  static const bool end_handlers = [] {
    if (!SetConsoleCtrlHandler(&on_console_end, TRUE)) return false;
    return atexit([] { log_file_write_waiting(); }) == 0;
  }();
  if (!end_handlers) return false;
  HANDLE thread = CreateThread(nullptr, 0, &writer_main, nullptr, 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  state.writer_running = true;
  return true;
}

}  // namespace

void log_file_write(const char* bytes, size_t length) {
  std::lock_guard<std::mutex> lock(state.written);
  const uint32_t end = static_cast<uint32_t>(length);
  write_after_waiting_locked(bytes, &end, 1);
}

void log_file_write_lines(const char* bytes, const uint32_t* line_ends, size_t count) {
  if (count == 0) return;
  bool first = false;
  size_t waiting = 0;
  {
    std::lock_guard<std::mutex> lock(state.waiting_lock);
    if (start_writer_locked()) {
      Lines& lines = state.waiting;
      first = lines.ends.empty();
      const uint32_t base = static_cast<uint32_t>(lines.bytes.size());
      lines.bytes.append(bytes, line_ends[count - 1]);
      for (size_t k = 0; k < count; ++k) lines.ends.push_back(base + line_ends[k]);
      waiting = lines.bytes.size();
    }
  }
  if (waiting == 0) {
    // No writer takes them (the process ends): they go out at once, after any that wait.
    std::lock_guard<std::mutex> lock(state.written);
    write_after_waiting_locked(bytes, line_ends, count);
    return;
  }
  if (first) state.arrived.notify_one();
  if (waiting < BLOCK_SIZE) return;
  std::unique_lock<std::mutex> lock(state.written, std::try_to_lock);
  if (!lock.owns_lock()) {
    if (waiting < WAITING_LIMIT) return;  // the thread that writes now takes these too, or the next
    lock.lock();
  }
  write_waiting_locked();
}

void log_file_write_waiting() {
  std::lock_guard<std::mutex> lock(state.written);
  write_waiting_locked();
}

void log_file_close() {
  std::lock_guard<std::mutex> lock(state.written);
  write_waiting_locked();
  close_locked();
  state.reported = ERROR_SUCCESS;
}

void set_log_file_allowed(bool allowed) {
  std::lock_guard<std::mutex> lock(state.written);
  write_waiting_locked();
  state.allowed = allowed;
  if (!allowed) close_locked();
}
