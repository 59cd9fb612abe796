// Datagrams a socket has taken from the kernel in one call and hands out one by one: a reader
// that finds several datagrams waiting gets them all in one system call, while each recvfrom
// still returns exactly one datagram and FIONREAD and select still see the ones taken.
// The room the datagrams are taken into (up to 1 MiB after joined datagrams) is made by the
// first take and given back at a look of the program's idle give-back that finds nothing taken
// since the look before and no datagram held.
// Thread: any; one lock per socket, held while datagrams are taken or one is copied out.
// heldBytes takes no lock, so that FIONREAD and select between receives stay cheap.
#ifndef HARLUNE_PLATFORM_WINSOCK_DATAGRAM_BATCH_H
#define HARLUNE_PLATFORM_WINSOCK_DATAGRAM_BATCH_H

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "common/idle_give_back.h"

#include "native.h"

namespace platform {

class DatagramBatch {
 public:
  // Gives the next datagram taken, or refills from fd without waiting. False when the kernel
  // had none waiting either: the caller then waits for one the usual way. *n is the length
  // delivered, or -errno from the kernel (an error met by an earlier refill comes first).
  // *segmentSize: the size of each datagram the kernel joined into this one, else 0.
  bool next(int fd, const native::IoPart* parts, size_t count, bool peek, void* from, unsigned* fromLen, long* n,
            bool* truncated, unsigned* segmentSize);
  // Bytes of the next datagram taken, 0 when none is held.
  size_t heldBytes() const { return held_.load(std::memory_order_acquire); }
  // Takes what waits in the kernel when nothing is held, without waiting, so that the
  // receive that usually follows FIONREAD needs no system call of its own. Bytes of the
  // next datagram held afterwards (0 when none waited), or -errno when the kernel reported
  // an error, which the next receive then returns.
  long refill(int fd);
  // True when datagrams were taken into the batch's room since it was last given back: its
  // pages are then the process's.
  bool holdsRoom() const { return roomUsed_.load(std::memory_order_relaxed); }

 private:
  // With lock_ held and nothing held: takes waiting datagrams. 0 when some were taken,
  // -EAGAIN when none waited, else -errno.
  long takeLocked(int fd);
  void publishLocked();
  // The give-back's look: whether datagrams were taken since the last look. When not, the room
  // goes unless a datagram is still held; the next take makes it anew.
  bool lookForQuiet();

  std::mutex lock_;
  std::unique_ptr<native::Datagram[]> slots_;
  struct FreeStorage {
    void operator()(unsigned char* p) const { std::free(p); }
  };
  std::unique_ptr<unsigned char[], FreeStorage> storage_;
  size_t count_ = 0;
  size_t next_ = 0;
  // An error the kernel reported to a refill, owed to the next receive (0: none).
  long pendingError_ = 0;
  std::atomic<size_t> held_{0};
  std::atomic<bool> roomUsed_{false};
  bool takenSinceLook_ = false;  // guarded by lock_
  // Last: leaves the looks before the room goes.
  IdleGiveBack::Member idle_{[this] { return lookForQuiet(); }};
};

}  // namespace platform

#endif
