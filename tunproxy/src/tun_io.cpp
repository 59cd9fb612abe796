/*
 * Runs overlapped reads and writes on the TAP device, one of each at a time. A queue function
 * starts an operation from IO_INITIAL and records whether it finished at once, was queued or was
 * cancelled; tun_finalize later collects the result and returns the record to IO_INITIAL for the
 * next one. Errors met at the start are stored and handed out by tun_finalize too, so callers see
 * one path. check_io_status then logs the outcome, relying on the thread's last error still being
 * that of the operation.
 */
#include "tunproxy/tun_io.h"

#include <cstring>

#include "tunproxy/error_text.h"
#include "tunproxy/log.h"
#include "tunproxy/log_budget.h"
#include "tunproxy/tap_ioctl.h"

namespace {

// Trace lines of every read and write.
constexpr uint32_t IO_TRACE = 0x46000089;
constexpr uint32_t IO_TRACE_ERRNO = 0x46000189;

constexpr int DRIVER_INFO_SIZE = 256;

// WinSock codes that are no failure of the device.
constexpr DWORD WOULD_BLOCK = 10035;
constexpr DWORD INVALID_ARGUMENT = 10022;

// The budgets of the outcome lines of reads and of writes (and of any other description).
log_budget& outcome_budget(const char* description) {
  // Static, so the budgets are shared by all tunnels in the process and not kept per device.
  static log_budget reads, writes, others;
  // The space is part of the match: "read from TAP" counts as a read, "reader" falls to the
  // others.
  if (strncmp(description, "read ", 5) == 0) return reads;
  if (strncmp(description, "write ", 6) == 0) return writes;
  return others;
}

bool device_open(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// Checks the level first, so the arena and the system's error text are made only for a line that
// will be written.
void log_with_error_text(uint32_t flags, const char* format, int length, DWORD error) {
  if (log_level_enabled(flags)) {
    mem_arena arena{};
    log_msg(flags, format, length, win32_error_text(error, &arena));
    arena_free(&arena);
  }
}

}  // namespace

// Starts a read only from IO_INITIAL; in another state it changes nothing and returns that state,
// so it may be called repeatedly while a read is pending.
int tun_read_queue(tuntap_t* tt) {
  ENGINE_LOG_PER_PACKET(M_INFO, "enter %s", __PRETTY_FUNCTION__);
  overlapped_io& reads = tt->reads;
  if (reads.iostate == IO_INITIAL) {
    // Goes back to the full buffer, since the read may fill all of its length. A buffer that
    // tun_finalize handed out shares this storage, so it must be used up before the next read
    // starts.
    reads.buf = reads.buf_base;
    const int len = BLEN(&reads.buf);
    ENGINE_ASSERT_TEXT(len <= BLEN(&tt->reads.buf), "len <= BLEN(&tt->reads.buf)");
    // Cleared so that a signal left by an earlier operation is not taken for the end of this one.
    ENGINE_ASSERT_TEXT(ResetEvent(reads.overlapped.hEvent), "ResetEvent(tt->reads.overlapped.hEvent)");
    if (ReadFile(tt->device_handle, buf_data(&reads.buf), static_cast<DWORD>(len), &reads.size, &reads.overlapped)) {
      // Signalled by hand so that a thread waiting on the event wakes for a finished read just as
      // it does for a queued one.
      ENGINE_ASSERT_TEXT(SetEvent(reads.overlapped.hEvent), "SetEvent(tt->reads.overlapped.hEvent)");
      reads.iostate = IO_IMMEDIATE;
      reads.status = 0;
      ENGINE_LOG_PER_PACKET(IO_TRACE, "WIN32 I/O: TAP Read immediate return [%d,%d]", len, static_cast<int>(reads.size));
    } else {
      const DWORD error = GetLastError();
      if (error == ERROR_IO_PENDING) {
        reads.iostate = IO_QUEUED;
        reads.status = error;
        ENGINE_LOG_PER_PACKET(IO_TRACE, "WIN32 I/O: TAP Read queued [%d]", len);
      } else if (error == ERROR_OPERATION_ABORTED) {
        // Neither queue function starts from this state and tun_finalize does not leave it, so a
        // cancelled record carries no further I/O.
        reads.iostate = IO_CANCELLED;
        reads.status = error;
        ENGINE_ASSERT_TEXT(SetEvent(reads.overlapped.hEvent), "SetEvent(tt->reads.overlapped.hEvent)");
        ENGINE_LOG(M_INFO, "tun_read_queue ERROR_OPERATION_ABORTED");
      } else {
        ENGINE_ASSERT_TEXT(SetEvent(reads.overlapped.hEvent), "SetEvent(tt->reads.overlapped.hEvent)");
        // A failed start is kept as an immediate result with a nonzero status; tun_finalize turns
        // it into -1 and the saved error code.
        reads.iostate = IO_IMMEDIATE;
        reads.status = error;
        log_with_error_text(IO_TRACE, "WIN32 I/O: TAP Read error [%d] : %s", len, error);
      }
    }
  }
  ENGINE_LOG_PER_PACKET(M_INFO, "exit %s", __PRETTY_FUNCTION__);
  return reads.iostate;
}

// Like tun_read_queue, it acts only from IO_INITIAL. While an earlier write is unfinished the
// packet is not taken, and the caller must offer it again after tun_finalize.
int tun_write_queue(tuntap_t* tt, const buffer* packet) {
  overlapped_io& writes = tt->writes;
  if (writes.iostate == IO_INITIAL) {
    writes.buf = writes.buf_base;
    writes.buf.len = 0;
    // The packet is copied because a queued write goes on after this returns, when the caller may
    // already be reusing its own buffer.
    ENGINE_ASSERT_TEXT(buf_copy(&writes.buf, packet), "buf_copy(&tt->writes.buf, buf)");
    ENGINE_ASSERT_TEXT(ResetEvent(writes.overlapped.hEvent), "ResetEvent(tt->writes.overlapped.hEvent)");
    const int len = BLEN(&writes.buf);
    if (WriteFile(tt->device_handle, buf_data(&writes.buf), static_cast<DWORD>(len), &writes.size,
                  &writes.overlapped)) {
      writes.iostate = IO_IMMEDIATE;
      ENGINE_ASSERT_TEXT(SetEvent(writes.overlapped.hEvent), "SetEvent(tt->writes.overlapped.hEvent)");
      writes.status = 0;
      ENGINE_LOG_PER_PACKET(IO_TRACE, "WIN32 I/O: TAP Write immediate return [%d,%d]", len, static_cast<int>(writes.size));
    } else {
      const DWORD error = GetLastError();
      if (error == ERROR_IO_PENDING) {
        writes.iostate = IO_QUEUED;
        writes.status = error;
        ENGINE_LOG_PER_PACKET(IO_TRACE, "WIN32 I/O: TAP Write queued [%d]", len);
      } else {
        ENGINE_ASSERT_TEXT(SetEvent(writes.overlapped.hEvent), "SetEvent(tt->writes.overlapped.hEvent)");
        writes.iostate = IO_IMMEDIATE;
        writes.status = error;
        log_with_error_text(IO_TRACE, "WIN32 I/O: TAP Write error [%d] : %s", len, error);
      }
    }
  }
  return writes.iostate;
}

void tun_flush(tuntap_t* tt) {
  if (!FlushFileBuffers(tt->device_handle)) ENGINE_LOG(IO_TRACE_ERRNO, "WIN32 I/O: TAP Flush error");
}

// Returns the byte count, or -1 when there is no result. With a 60-byte packet read, ret and
// out->len are both 60; on failure out->len is -1, so out must not be used as a packet then.
int tun_finalize(HANDLE h, overlapped_io* io, buffer* out) {
  ENGINE_LOG_PER_PACKET(M_INFO, "enter %s", __PRETTY_FUNCTION__);
  int ret = -1;
  switch (io->iostate) {
    case IO_INITIAL:
      SetLastError(ERROR_INVALID_FUNCTION);
      ENGINE_LOG(IO_TRACE, "WIN32 I/O: TAP Completion BAD STATE");
      break;
    case IO_QUEUED:
      // FALSE asks without waiting. If the operation is still running, the error is
      // ERROR_IO_INCOMPLETE: the state stays IO_QUEUED, -1 is returned and the caller can ask
      // again later.
      if (GetOverlappedResult(h, &io->overlapped, &io->size, FALSE)) {
        if (out != nullptr) *out = io->buf;
        ret = static_cast<int>(io->size);
        io->iostate = IO_INITIAL;
        ENGINE_ASSERT_TEXT(ResetEvent(io->overlapped.hEvent), "ResetEvent(io->overlapped.hEvent)");
        ENGINE_LOG_PER_PACKET(IO_TRACE, "WIN32 I/O: TAP Completion success [%d]", ret);
      } else {
        const DWORD error = GetLastError();
        if (error == ERROR_OPERATION_ABORTED) {
          io->iostate = IO_CANCELLED;
          ENGINE_LOG(IO_TRACE_ERRNO, "WIN32 I/O: User Cancel? TAP Completion error %d", ret);
        } else if (error != ERROR_IO_INCOMPLETE) {
          io->iostate = IO_INITIAL;
          ENGINE_ASSERT_TEXT(ResetEvent(io->overlapped.hEvent), "ResetEvent(io->overlapped.hEvent)");
          ENGINE_LOG(IO_TRACE_ERRNO, "WIN32 I/O: TAP Completion error %d", ret);
        }
      }
      break;
    case IO_IMMEDIATE:
      // Reset before the status is looked at, so a failed operation also leaves the record ready
      // for the next.
      io->iostate = IO_INITIAL;
      ENGINE_ASSERT_TEXT(ResetEvent(io->overlapped.hEvent), "ResetEvent(io->overlapped.hEvent)");
      if (io->status != 0) {
        // Brings back the code saved when the operation was started, because check_io_status reads
        // it through GetLastError.
        SetLastError(io->status);
        ENGINE_LOG(IO_TRACE_ERRNO, "WIN32 I/O: TAP Completion non-queued error");
      } else {
        if (out != nullptr) *out = io->buf;
        ret = static_cast<int>(io->size);
        ENGINE_LOG_PER_PACKET(IO_TRACE, "WIN32 I/O: TAP Completion non-queued success [%d]", ret);
      }
      break;
    case IO_CANCELLED:
      ENGINE_LOG(IO_TRACE, "WIN32 I/O: TAP Completion IOSTATE_CANCEL");
      break;
    default:
      ENGINE_ASSERT_TEXT(false, "0");
      break;
  }
  if (out != nullptr) out->len = ret;
  ENGINE_LOG_PER_PACKET(M_INFO, "exit %s", __PRETTY_FUNCTION__);
  return ret;
}

void check_io_status(int status, const char* description, tuntap_t* tt) {
  // Must be the first call here, as logging and the level lookups may change the last error; it is
  // put back at the end for the caller.
  const DWORD error = GetLastError();
  const uint32_t verbose = check_status_verbose_level();
  const uint32_t info = check_status_info_level();
  // Every read and write reports here: its own outcome is budgeted per direction, a failure
  // never.
  if (status >= 0 && log_level_enabled(verbose)) {
    if (log_budget_allows(outcome_budget(description), verbose)) {
      log_msg(verbose, "%s %s returned %d", "", description, status);
    }
  } else {
    ENGINE_LOG(verbose, "%s %s returned %d", "", description, status);
  }
  if (status < 0 && error != WOULD_BLOCK && error != INVALID_ARGUMENT) {
    if (log_level_enabled(info)) {
      mem_arena arena{};
      const char* driver_info = tap_driver_info_text(tt, &arena);
      const char* error_text = win32_error_text(error, &arena);
      if (driver_info != nullptr) {
        log_msg(info, "%s %s [%s]: %s (code=%d)", description, "", driver_info, error_text, static_cast<int>(error));
      } else {
        log_msg(info, "%s %s: %s (code=%d)", description, "", error_text, static_cast<int>(error));
      }
      arena_free(&arena);
    }
    // Slows down a caller that keeps meeting the same failure. It applies even when the log level
    // hides the message.
    if (const int delay = check_status_error_delay()) {
      Sleep(static_cast<DWORD>(delay));
    }
  }
  SetLastError(error);
}

// The text lives in the caller's arena. Null means that no device is open or that the driver gave
// no answer.
const char* tap_driver_info_text(const tuntap_t* tt, mem_arena* arena) {
  if (tt == nullptr || !device_open(tt->device_handle)) return nullptr;
  auto* info = static_cast<char*>(arena_alloc(arena, DRIVER_INFO_SIZE));
  DWORD returned = 0;
  if (!DeviceIoControl(tt->device_handle, TAP_WIN_IOCTL_GET_INFO, info, DRIVER_INFO_SIZE, info, DRIVER_INFO_SIZE,
                       &returned, nullptr)) {
    return nullptr;
  }
  // Ends the text even if the driver filled all 256 bytes.
  info[DRIVER_INFO_SIZE - 1] = '\0';
  return info;
}
