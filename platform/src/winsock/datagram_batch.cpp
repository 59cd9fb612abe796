#include "datagram_batch.h"

#include <cerrno>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr unsigned kBatch = 16;
// Room for the largest datagram, so that a batch never cuts one short.
constexpr size_t kSlotBytes = 65536;

}  // namespace

bool DatagramBatch::next(int fd, const native::IoPart* parts, size_t count, bool peek, void* from, unsigned* fromLen,
                         long* n, bool* truncated, unsigned* segmentSize) {
  std::lock_guard<std::mutex> g(lock_);
  if (next_ == count_) {
    if (!slots_) {
      slots_ = std::make_unique<native::Datagram[]>(kBatch);
      // Left uninitialised (make_unique would zero it): not touched until the kernel writes a
      // datagram into it.
      storage_.reset(new unsigned char[kBatch * kSlotBytes]);
      for (unsigned i = 0; i < kBatch; ++i) {
        slots_[i].data = storage_.get() + i * kSlotBytes;
        slots_[i].capacity = kSlotBytes;
      }
    }
    const long taken = native::recvManyFd(fd, slots_.get(), kBatch);
    if (taken == -EAGAIN || taken == -EWOULDBLOCK || taken == 0) return false;
    if (taken < 0) {
      *n = taken;
      return true;
    }
    count_ = static_cast<size_t>(taken);
    next_ = 0;
  }
  const native::Datagram& d = slots_[next_];
  size_t copied = 0;
  for (size_t i = 0; i < count && copied < d.length; ++i) {
    const size_t piece = std::min(parts[i].length, d.length - copied);
    if (piece != 0) memcpy(parts[i].data, d.data + copied, piece);
    copied += piece;
  }
  if (from != nullptr) {
    memcpy(from, d.address, std::min(*fromLen, d.addressLength));
    *fromLen = d.addressLength;
  }
  *truncated = d.length > copied;
  *segmentSize = d.segmentSize;
  *n = static_cast<long>(copied);
  if (!peek) ++next_;
  return true;
}

size_t DatagramBatch::heldBytes() {
  std::lock_guard<std::mutex> g(lock_);
  return next_ < count_ ? slots_[next_].length : 0;
}

}  // namespace platform
