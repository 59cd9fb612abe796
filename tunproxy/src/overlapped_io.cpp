/*
 * Prepares and tears down the event and the buffer that an overlapped read or write uses.
 */
#include "tunproxy/overlapped_io.h"

#include <cstring>

#include "tunproxy/log.h"

namespace {

// Sizes a buffer from the frame when its buffer-size field selects no fixed size.
buffer frame_sized_buffer(const tun_frame* frame) {
  const int capacity = frame->link_mtu + 2 * (frame->extra_buffer + frame->extra_link) + frame->extra_frame +
                       frame->extra_tun;
  buffer buf = buf_alloc(capacity);
  const int offset = frame->extra_link + frame->extra_buffer + frame->extra_frame + frame->extra_tun;
  // Rounds the start up to a multiple of 4. With link_mtu 1500, extra_link 11, extra_buffer 4,
  // extra_frame 20 and extra_tun 30, the capacity is 1580, the offset 65 becomes 68 and the length
  // is 1480.
  buf.offset = (offset + 3) & ~3;
  buf.len = frame->link_mtu - frame->extra_frame;
  return buf;
}

}  // namespace

void overlapped_io_init(overlapped_io* o, const tun_frame* frame, bool event_state) {
  memset(o, 0, sizeof(*o));
  // A manual-reset event: once signalled it stays so until it is reset.
  o->overlapped.hEvent = CreateEventA(nullptr, TRUE, event_state ? TRUE : FALSE, nullptr);
  if (o->overlapped.hEvent == nullptr) {
    ENGINE_LOG(M_ERR, "Error: overlapped_io_init: CreateEvent failed");
  }
  if (frame->buffer_size > 0 && frame->buffer_size <= OVERLAPPED_IO_BUFFER_SIZE) {
    // A buffer size within the bound gets the full fixed size, not the size asked for.
    o->buf_base = buf_alloc(OVERLAPPED_IO_BUFFER_SIZE);
    o->buf_base.len = OVERLAPPED_IO_BUFFER_SIZE;
  } else {
    o->buf_base = frame_sized_buffer(frame);
  }
}

void overlapped_io_close(overlapped_io* o) {
  if (o->overlapped.hEvent != nullptr) {
    if (!CloseHandle(o->overlapped.hEvent)) {  // by hand: a failed close is logged
      ENGINE_LOG(M_WARN_ERRNO, "Warning: CloseHandle failed on overlapped I/O event object");
    }
    o->overlapped.hEvent = nullptr;
  }
  buf_release(&o->buf_base);
  // Only buf_base is released; buf is just cleared.
  o->buf = buffer{};
}
