/*
 * Works out a tunnel's packet size limits from its MTU and the per-packet overheads.
 * tun_frame_finalize sets the full link limit, set_frame_dynamic_mtu may then lower the working
 * one, and frame_mss_limit reads that back as a TCP segment size, so finalize must run first.
 */
#include "tunproxy/tun_frame.h"

#include <algorithm>

#include "tunproxy/buffer.h"
#include "tunproxy/log.h"

namespace {

void log_frame_too_small(const tun_frame* frame) {
  char text[256];
  buffer out{};
  buf_wrap(&out, reinterpret_cast<uint8_t*>(text), sizeof(text));
  buf_append_fmt(&out, "%s ", "MTU is too small");
  buf_append_fmt(&out, "[");
  buf_append_fmt(&out, " L:%d", frame->link_mtu);
  buf_append_fmt(&out, " D:%d", frame->link_mtu_dynamic);
  buf_append_fmt(&out, " EF:%d", frame->extra_frame);
  buf_append_fmt(&out, " EB:%d", frame->extra_buffer);
  buf_append_fmt(&out, " ET:%d", frame->extra_tun);
  buf_append_fmt(&out, " EL:%d", frame->extra_link);
  if (frame->align_flags && frame->align_adjust) {
    buf_append_fmt(&out, " AF:%u/%d", frame->align_flags, frame->align_adjust);
  }
  buf_append_fmt(&out, " ]");
  ENGINE_LOG(M_FATAL, "%s", text);
}

}  // namespace

void tun_frame_finalize(tun_frame* frame, int tun_mtu) {
  frame->link_mtu = tun_mtu + frame->extra_frame + frame->extra_tun;
  if (tun_mtu < TUN_MTU_MIN) {
    ENGINE_LOG(M_WARN, "TUN MTU value (%d) must be at least %d", tun_mtu, TUN_MTU_MIN);
    log_frame_too_small(frame);
  }
  // Adds to the old value, so a second call on the same frame would grow it again.
  frame->extra_buffer += 4;
  frame->link_mtu_dynamic = frame->link_mtu;
}

void set_frame_dynamic_mtu(tun_frame* frame, int mtu) {
  ENGINE_ASSERT(mtu >= 0);
  const int old_limit = frame->link_mtu_dynamic;
  const int m = mtu + frame->extra_frame + frame->extra_tun;
  // The working limit only moves when the new one is smaller: with overheads of 41 and a limit of
  // 1541, mtu 1400 gives 1441, while 1600 gives 1641 and changes nothing.
  if (m < frame->link_mtu_dynamic) {
    const int low = frame->extra_frame + frame->extra_tun + TUN_MTU_MIN;
    if (low > frame->link_mtu || m < low) {
      frame->link_mtu_dynamic = low;
    } else {
      frame->link_mtu_dynamic = std::min(m, frame->link_mtu);
    }
  }
  ENGINE_LOG(0x46000087, "MTU DYNAMIC mtu=%d, flags=%u, %d -> %d", mtu, 3u, old_limit, frame->link_mtu_dynamic);
}

int frame_mss_limit(const tun_frame* frame) {
  // A limit of 1441 with overheads of 41 leaves 1400, less the header overhead.
  return frame->link_mtu_dynamic - frame->extra_tun - frame->extra_frame - MSS_HEADER_OVERHEAD;
}
