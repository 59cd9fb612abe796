/*
 * Takes up to 16 waiting datagrams into slots with one call and hands them out in order. Slots
 * from next_ up to count_ are still held; the kernel is asked again only when none are. Changes to
 * these happen under the lock, and publishLocked then copies the next length to an atomic for
 * readers that take no lock. Room left unused between two looks is freed and made anew by a later
 * take.
 */
#include "datagram_batch.h"

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {
namespace {

constexpr unsigned kBatch = 16;
// Room for the largest datagram, so that a batch never cuts one short.
constexpr size_t kSlotBytes = 65536;

}  // namespace

long DatagramBatch::takeLocked(int fd) {
  if (!slots_) {
    slots_ = std::make_unique<native::Datagram[]>(kBatch);
    // From malloc, left uninitialised (make_unique would zero and so commit 1 MiB per
    // socket): a page is touched only when the kernel writes a datagram into it.
    storage_.reset(static_cast<unsigned char*>(std::malloc(kBatch * kSlotBytes)));
    if (!storage_) {
      // The slots go too, since the test above takes their presence to mean that the storage
      // exists.
      slots_.reset();
      return -ENOMEM;
    }
    for (unsigned i = 0; i < kBatch; ++i) {
      slots_[i].data = storage_.get() + i * kSlotBytes;
      slots_[i].capacity = kSlotBytes;
    }
  }
  const long taken = native::recvManyFd(fd, slots_.get(), kBatch);
  if (taken == -EWOULDBLOCK || taken == 0) return -EAGAIN;
  if (taken < 0) return taken;
  count_ = static_cast<size_t>(taken);
  next_ = 0;
  roomUsed_.store(true, std::memory_order_relaxed);
  takenSinceLook_ = true;
  publishLocked();
  return 0;
}

bool DatagramBatch::lookForQuiet() {
  std::lock_guard<std::mutex> g(lock_);
  // The first look after a take only clears the flag, so the room stays for at least one more
  // look.
  if (std::exchange(takenSinceLook_, false)) return true;
  if (next_ < count_) return false;
  storage_.reset();
  slots_.reset();
  count_ = 0;
  next_ = 0;
  roomUsed_.store(false, std::memory_order_relaxed);
  return false;
}

void DatagramBatch::publishLocked() { held_.store(next_ < count_ ? slots_[next_].length : 0, std::memory_order_release); }

long DatagramBatch::refill(int fd) {
  std::lock_guard<std::mutex> g(lock_);
  if (next_ < count_) return static_cast<long>(slots_[next_].length);
  if (pendingError_ != 0) return pendingError_;
  const long rc = takeLocked(fd);
  if (rc == -EAGAIN) return 0;
  if (rc < 0) {
    // The kernel reports a socket error once, so it is kept here until next() delivers and clears
    // it; further refills only repeat it.
    pendingError_ = rc;
    return rc;
  }
  return static_cast<long>(slots_[next_].length);
}

bool DatagramBatch::next(int fd, const native::IoPart* parts, size_t count, bool peek, void* from, unsigned* fromLen,
                         long* n, bool* truncated, unsigned* segmentSize) {
  std::lock_guard<std::mutex> g(lock_);
  if (next_ == count_) {
    if (pendingError_ != 0) {
      *n = pendingError_;
      pendingError_ = 0;
      return true;
    }
    const long rc = takeLocked(fd);
    if (rc == -EAGAIN) return false;
    if (rc < 0) {
      *n = rc;
      return true;
    }
  }
  const native::Datagram& d = slots_[next_];
  size_t copied = 0;
  // Ten bytes into parts of 4 and 4 copy 8 and set *truncated; unless peeking, the other two are
  // lost with the slot.
  for (size_t i = 0; i < count && copied < d.length; ++i) {
    const size_t piece = std::min(parts[i].length, d.length - copied);
    if (piece != 0) memcpy(parts[i].data, d.data + copied, piece);
    copied += piece;
  }
  if (from != nullptr) {
    // Copies no more than the caller's room, but reports the address's full length.
    memcpy(from, d.address, std::min(*fromLen, d.addressLength));
    *fromLen = d.addressLength;
  }
  *truncated = d.truncated || d.length > copied;
  *segmentSize = d.segmentSize;
  *n = static_cast<long>(copied);
  // A peek leaves the slot in place, so the next call returns the same datagram.
  if (!peek) {
    ++next_;
    publishLocked();
  }
  return true;
}

}  // namespace platform
