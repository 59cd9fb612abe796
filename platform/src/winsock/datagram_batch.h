// Datagrams a socket has taken from the kernel in one call and hands out one by one: a reader
// that finds several datagrams waiting gets them all in one system call, while each recvfrom
// still returns exactly one datagram and FIONREAD and select still see the ones taken.
// Thread: any; one lock per socket, held only while a datagram is copied.
#ifndef HARLUNE_PLATFORM_WINSOCK_DATAGRAM_BATCH_H
#define HARLUNE_PLATFORM_WINSOCK_DATAGRAM_BATCH_H

#include <cstddef>
#include <memory>
#include <mutex>

#include "native.h"

namespace platform {

class DatagramBatch {
 public:
  // Gives the next datagram taken, or refills from fd without waiting. False when the kernel
  // had none waiting either: the caller then waits for one the usual way. *n is the length
  // delivered, or -errno from the kernel.
  // *segmentSize: the size of each datagram the kernel joined into this one, else 0.
  bool next(int fd, const native::IoPart* parts, size_t count, bool peek, void* from, unsigned* fromLen, long* n,
            bool* truncated, unsigned* segmentSize);
  // Bytes of the next datagram taken, 0 when none is held.
  size_t heldBytes();

 private:
  std::mutex lock_;
  std::unique_ptr<native::Datagram[]> slots_;
  std::unique_ptr<unsigned char[]> storage_;
  size_t count_ = 0;
  size_t next_ = 0;
};

}  // namespace platform

#endif
