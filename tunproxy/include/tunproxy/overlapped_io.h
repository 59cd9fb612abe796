// One direction of overlapped device I/O: its state, the system's overlapped block with its
// manual-reset event, and its buffer.
#pragma once

#include <windows.h>

#include "tunproxy/buffer.h"
#include "tunproxy/tun_frame.h"

constexpr int IO_INITIAL = 0;    // nothing outstanding
constexpr int IO_QUEUED = 1;     // the system has the operation
constexpr int IO_IMMEDIATE = 2;  // the call finished at once, with status 0 or an error
constexpr int IO_CANCELLED = 3;  // the operation was aborted

// The buffer every operation of the engine uses.
constexpr int OVERLAPPED_IO_BUFFER_SIZE = 65535;

struct overlapped_io {
  int iostate;
  OVERLAPPED overlapped;
  DWORD size;      // bytes transferred
  DWORD status;    // 0, or the error of the call that started the operation (997 while queued)
  buffer buf_base; // as allocated
  buffer buf;      // the current operation's copy of buf_base
};

// Zeroes the record, makes its event (manual reset, initially set or clear) and its buffer.
void overlapped_io_init(overlapped_io* o, const tun_frame* frame, bool event_state);

// Closes the event and releases the buffer.
void overlapped_io_close(overlapped_io* o);
