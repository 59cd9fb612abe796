// Packet-size bookkeeping of one connection.
#pragma once

struct tun_frame {
  int link_mtu;          // largest packet the link carries
  int link_mtu_dynamic;  // current limit, at most link_mtu
  int extra_frame;
  int extra_buffer;
  int extra_tun;
  int extra_link;
  unsigned int align_flags;
  int align_adjust;
  int buffer_size;  // overlapped buffer selector
};

// The smallest TUN MTU the engine accepts without complaint.
constexpr int TUN_MTU_MIN = 100;

// IPv4 header and TCP header without options.
constexpr int MSS_HEADER_OVERHEAD = 40;

void tun_frame_finalize(tun_frame* frame, int tun_mtu);
void set_frame_dynamic_mtu(tun_frame* frame, int mtu);

// The MSS that packets crossing the device are clamped to.
int frame_mss_limit(const tun_frame* frame);
