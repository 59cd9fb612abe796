// What the device's writes hand the kernel when offloads are on: consecutive TCP segments of
// one flow that the product wrote are joined into one large segment with a virtio-net header,
// as the kernel's own receive offload would join them; every other frame goes as it came.
// Splitting a joined segment gives back exactly the frames that went into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "virtio_header.h"

namespace tap_offload {

struct frame_view {
  const uint8_t* data;
  size_t length;
};

// One write to the device: a header, then `head` (the first frame as it came, or, joined, a
// copy of it with the joined segment's headers, kept in `joined_head`), then the payloads of
// the frames that follow it. Views point into the frames given to the coalescer.
struct device_write {
  virtio_header header{};
  frame_view head{};
  std::vector<uint8_t> joined_head;
  std::vector<frame_view> payloads;
  size_t frames = 0;
};

// Groups frames into writes, in order within each flow. Frames that cannot be joined (not
// TCP over IPv4, with IP options, fragments, control flags, a wrong checksum, or out of
// sequence) each make a write of their own, after any open write of their flow.
class FrameCoalescer {
 public:
  void coalesce(const std::vector<frame_view>& frames, std::vector<device_write>* out);

 private:
  struct open_unit {
    size_t write;  // index in out
    const uint8_t* first;
    const uint8_t* last;
    size_t ip_header;
    size_t tcp_header;
    size_t mss;
    size_t last_payload;
    size_t bytes;  // IPv4 length of the joined segment so far
    bool closed;
  };
  static bool joinable(const frame_view& frame, size_t* ip_header, size_t* tcp_header);
  static bool follows(const open_unit& unit, const frame_view& frame, size_t tcp_header);
  static void finish(const open_unit& unit, device_write* write);
  // Finishes and forgets the open writes between the frame's two IPv4 addresses.
  void closeFlowsOf(const frame_view& frame, std::vector<device_write>* out);

  std::vector<open_unit> open_;
};

}  // namespace tap_offload
