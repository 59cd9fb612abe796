// Reading and writing packets through the device record.
#include <cstring>

#include "tunproxy/error_text.h"
#include "tunproxy/ipv4_filter.h"
#include "tunproxy/log.h"
#include "tunproxy/log_budget.h"
#include "tunproxy/log_step.h"
#include "tunproxy/mss_clamp.h"
#include "tunproxy/tun_io.h"
#include "tunproxy/tun_operation.h"

namespace {

constexpr char READ_DESCRIPTION[] = "read from TUN/TAP";
constexpr char WRITE_DESCRIPTION[] = "write to TUN/TAP";
constexpr char STOPPED_TEXT[] = "TUN/TAP interface has been stopped, exiting";
constexpr char ABORTED_TEXT[] = "TUN/TAP I/O operation aborted, restarting";

constexpr DWORD DEVICE_NOT_CONNECTED = 1167;
// How long a reader's gathered log lines wait for the next packet before they are written.
constexpr DWORD LOG_LINES_HOLD_MS = 1;

// Errors that mean the adapter is gone: reading again cannot succeed.
bool adapter_gone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == DEVICE_NOT_CONNECTED; }

// A TCP SYN whose MSS option the clamp may rewrite.
bool tcp_syn(const uint8_t* p, size_t n) {
  if (n < 40 || (p[0] >> 4) != 4 || p[9] != 6) return false;
  const size_t header = static_cast<size_t>(p[0] & 0x0F) * 4;
  return header >= 20 && n >= header + 20 && (p[header + 13] & 0x02) != 0;
}

bool verbose_enabled() { return log_level_enabled(check_status_verbose_level()); }

}  // namespace

void TunOperation::stopForError(DWORD error) {
  DWORD expected = 0;
  readerError_.compare_exchange_strong(expected, error != 0 ? error : static_cast<DWORD>(ERROR_GEN_FAILURE));
  signalStop();
}

int TunOperation::completeRead(buffer* buf, std::string* packet) {
  if (BLEN(buf) == 0) return READ_TUN_NOTHING;
  if (!is_ipv4_packet(tt_->type, buf)) return READ_TUN_NOT_IPV4;
  bytesRead_.fetch_add(static_cast<uint64_t>(BLEN(buf)), std::memory_order_relaxed);
  clamp_tcp_mss(buf, frame_mss_limit(frame_));
  packet->assign(reinterpret_cast<const char*>(buf_data(buf)), static_cast<size_t>(BLEN(buf)));
  return READ_TUN_PACKET;
}

int TunOperation::readFailure(DWORD error, int length, std::string* errorText) {
  int result = READ_TUN_NOTHING;
  lastReadFailed_ = true;
  lastReadError_ = error;
  if (error == ERROR_FILE_NOT_FOUND) {
    ENGINE_LOG(M_INFO, "%s", STOPPED_TEXT);
    *errorText = STOPPED_TEXT;
    stopForError(error);
    result = READ_TUN_STOP;
  } else if (error == ERROR_OPERATION_ABORTED) {
    ENGINE_LOG(M_INFO, "%s", ABORTED_TEXT);
    *errorText = ABORTED_TEXT;
    if (stopThread_) {
      signalStop();
      result = READ_TUN_STOP;
    } else {
      // Nobody asked the reader to stop: the aborted read is over and a new one starts.
      tt_->reads.iostate = IO_INITIAL;
      lastReadFailed_ = false;
    }
  }
  SetLastError(error);
  check_io_status(length, READ_DESCRIPTION, tt_);
  return result;
}

int TunOperation::readTun(std::string* packet, std::string* errorText) {
  const int begun = readTunBegin(errorText);
  return begun == READ_TUN_UNDERWAY ? readTunEnd(packet, errorText) : begun;
}

int TunOperation::readTunBegin(std::string* errorText) {
  if (stopThread_) return READ_TUN_NOTHING;
  errorText->clear();
  lastReadFailed_ = false;
  if (tt_ == nullptr) {
    stopForError(ERROR_INVALID_HANDLE);
    return READ_TUN_STOP;
  }
  tun_read_queue(tt_);
  return READ_TUN_UNDERWAY;
}

int TunOperation::readTunEnd(std::string* packet, std::string* errorText) {
  tuntap_t* tt = tt_;
  overlapped_io& reads = tt->reads;
  switch (reads.iostate) {
    case IO_IMMEDIATE: {
      reads.iostate = IO_INITIAL;
      ENGINE_ASSERT_TEXT(ResetEvent(reads.overlapped.hEvent), "ResetEvent(io->overlapped.hEvent)");
      if (reads.status != 0) {
        const DWORD error = reads.status;
        mem_arena arena{};
        *errorText = std::string("the last error code is ") + std::to_string(error) + "  " +
                     win32_error_text(error, &arena) + "\n";
        arena_free(&arena);
        lastReadFailed_ = true;
        lastReadError_ = error;
        if (adapter_gone(error)) {
          stopForError(error);
          return READ_TUN_STOP;
        }
        return READ_TUN_NOTHING;
      }
      buffer buf = reads.buf;
      buf.len = static_cast<int>(reads.size);
      return completeRead(&buf, packet);
    }
    case IO_QUEUED: {
      ENGINE_LOG_PER_PACKET(M_INFO, "Pelwick wait for single object level 1");
      // The step's lines wait a moment for the next packet before they are written, so that
      // packets a few microseconds apart share one write; then they go out before the sleep.
      DWORD wait = WaitForSingleObject(reads.overlapped.hEvent, LOG_LINES_HOLD_MS);
      if (wait == WAIT_TIMEOUT) {
        log_step_flush();
        wait = WaitForSingleObject(reads.overlapped.hEvent, INFINITE);
      }
      ENGINE_LOG_PER_PACKET(M_INFO, "Pelwick wait for single object level 2 stopThread_= %s", stopThread_ ? "true" : "false");
      if (wait == WAIT_TIMEOUT) return READ_TUN_TIMEOUT;
      if (wait != WAIT_OBJECT_0) {
        stopForError(GetLastError());
        return READ_TUN_STOP;
      }
      if (stopThread_) {
        signalStop();
        return READ_TUN_STOP;
      }
      buffer buf{};
      const int length = tun_finalize(tt->device_handle, &reads, &buf);
      if (length < 0) return readFailure(GetLastError(), length, errorText);
      if (verbose_enabled()) check_io_status(length, READ_DESCRIPTION, tt);
      return length == 0 ? READ_TUN_NOTHING : completeRead(&buf, packet);
    }
    case IO_CANCELLED:
      if (stopThread_) {
        signalStop();
        return READ_TUN_STOP;
      }
      reads.iostate = IO_INITIAL;
      return READ_TUN_NOTHING;
    default:
      stopForError(ERROR_INVALID_FUNCTION);
      return READ_TUN_STOP;
  }
}

const uint8_t* TunOperation::clampedCopy(const std::string& packet) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(packet.data());
  if (!tcp_syn(bytes, packet.size())) return bytes;
  writeScratch_.assign(bytes, bytes + packet.size());
  buffer copy{static_cast<int>(packet.size()), 0, static_cast<int>(packet.size()), writeScratch_.data()};
  clamp_tcp_mss(&copy, frame_mss_limit(frame_));
  return writeScratch_.data();
}

bool TunOperation::writeTun(const std::string& packet, std::string* errorText) {
  // One packet is one step of the log; opened before the lock so that its lines are written
  // after the lock is given back.
  LogStep step;
  std::lock_guard<std::mutex> writing(stopThread_.writerLock());
  if (stopThread_) return false;
  if (packet.empty()) {
    if (errorText != nullptr) *errorText = "no data need to write to TUN device";
    return false;
  }
  tuntap_t* tt = tt_;
  if (tt == nullptr || frame_ == nullptr) return false;
  if (packet.size() > static_cast<size_t>(OVERLAPPED_IO_BUFFER_SIZE)) {
    ENGINE_LOG(TUN_CHECK_STATUS_INFO, "tun packet too large on write (tried=%d,max=%d)", static_cast<int>(packet.size()),
               frame_->link_mtu - frame_->extra_frame);
    return false;
  }
  buffer bytes{};
  bytes.capacity = static_cast<int>(packet.size());
  bytes.len = bytes.capacity;
  bytes.data = const_cast<uint8_t*>(clampedCopy(packet));

  overlapped_io& writes = tt->writes;
  int previous = 0;
  DWORD previous_error = 0;
  if (writes.iostate == IO_QUEUED || writes.iostate == IO_IMMEDIATE) {
    previous = tun_finalize(tt->device_handle, &writes, nullptr);
    if (previous < 0) previous_error = GetLastError();
  }
  if (writes.iostate == IO_CANCELLED) {
    if (verbose_enabled()) check_io_status(0, WRITE_DESCRIPTION, tt);
    // The cancelled write is over; leaving the record cancelled would drop every later packet.
    writes.iostate = IO_INITIAL;
    previous = 0;
  }
  const bool started = writes.iostate == IO_INITIAL;
  tun_write_queue(tt, &bytes);

  int status;
  if (!started) {
    // The previous write is still pending: this packet is dropped.
    status = previous;
    SetLastError(previous_error);
  } else {
    if (previous < 0) {
      SetLastError(previous_error);
      check_io_status(previous, WRITE_DESCRIPTION, tt);
    }
    // A write that finished at once is accounted to its own packet, not to the next one.
    status = writes.iostate == IO_IMMEDIATE ? tun_finalize(tt->device_handle, &writes, nullptr)
                                            : static_cast<int>(packet.size());
  }
  if (status > 0) bytesWritten_.fetch_add(static_cast<uint64_t>(status), std::memory_order_relaxed);
  if (status < 0 || verbose_enabled()) check_io_status(status, WRITE_DESCRIPTION, tt);
  return false;
}

void TunOperation::flushTun() {
  std::shared_lock<std::shared_mutex> flushing(stopThread_.flusherLock());
  if (stopThread_) return;
  tuntap_t* tt = tt_;
  if (tt == nullptr || tt->device_handle == nullptr || tt->device_handle == INVALID_HANDLE_VALUE) return;
  tun_flush(tt);
}
