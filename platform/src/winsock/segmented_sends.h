// What a socket has learnt about the kernel's segmented sends (UDP_SEGMENT), shared by the
// threads that send on it: whether the kernel segments here at all, and the smallest segment
// size it refused as larger than the path takes (a path MTU below segment plus headers). Runs
// of that size or more then go one datagram per send, which the kernel fragments, without a
// refused send first; every kRetryAfter-th such run tries a segmented send again, so that a
// path that grew back is used again. Smaller segment sizes are tried as usual.
// Thread: any. Relaxed atomics: a race between senders costs at most one refused send.
#ifndef HARLUNE_PLATFORM_WINSOCK_SEGMENTED_SENDS_H
#define HARLUNE_PLATFORM_WINSOCK_SEGMENTED_SENDS_H

#include <atomic>

namespace platform {
namespace native {

class SegmentedSends {
 public:
  static constexpr unsigned kRetryAfter = 256;

  // Whether a run of datagrams of this size should go as one segmented send.
  bool worthTrying(unsigned segmentSize);
  // The kernel cannot segment on this socket (no offload, a route's device that cannot).
  void unavailable() { available_.store(false, std::memory_order_relaxed); }
  // The kernel refused this segment size as too large for the path.
  void refused(unsigned segmentSize);
  // A segmented send of this size went out.
  void sent(unsigned segmentSize);

 private:
  std::atomic<bool> available_{true};
  // The smallest segment size refused, 0 when none is.
  std::atomic<unsigned> refusedFrom_{0};
  // Runs sent one by one since the last try at refusedFrom_ or more.
  std::atomic<unsigned> skipped_{0};
};

}  // namespace native
}  // namespace platform

#endif
