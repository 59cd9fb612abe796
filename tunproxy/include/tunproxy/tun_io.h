// Starting, completing and reporting the device's reads and writes. None of these waits.
#pragma once

#include <windows.h>

#include "tunproxy/buffer.h"
#include "tunproxy/mem_arena.h"
#include "tunproxy/tuntap.h"

// Starts a read when none is outstanding; returns the read record's state.
int tun_read_queue(tuntap_t* tt);

// Copies the packet and starts a write when none is outstanding; returns the write record's
// state (in any other state nothing is copied or written).
int tun_write_queue(tuntap_t* tt, const buffer* packet);

// Hands the writes queued so far to the system now; a failure is traced.
void tun_flush(tuntap_t* tt);

// Completes the record's operation without waiting: the byte count, or -1 with the last
// error set. With out, out receives the operation's buffer, its length the result.
int tun_finalize(HANDLE h, overlapped_io* io, buffer* out);

// Logs the outcome of a read or write (status: bytes, or negative with the last error).
void check_io_status(int status, const char* description, tuntap_t* tt);

// The driver's information text in a 256-byte block of the arena, or none.
const char* tap_driver_info_text(const tuntap_t* tt, mem_arena* arena);
