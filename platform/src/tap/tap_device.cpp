#include "tap_device.h"

#include "adapter_errors.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace tap_device {

TapDevice::TapDevice(platform::UniqueFd fd, platform::UniqueFd wake, platform::UniqueFd poller, uint32_t ifindex,
                     std::string name, std::string guid, bool overlapped, bool offloads)
    : FileObject(overlapped),
      offloads_(offloads),
      ifindex_(ifindex),
      name_(std::move(name)),
      guid_(std::move(guid)),
      fd_(std::move(fd)),
      wake_(std::move(wake)),
      poller_(std::move(poller)) {
  if (offloads_) {
    // The largest segment the kernel hands over, behind its header.
    segment_.resize(sizeof(tap_offload::virtio_header) + 65536 + 256);
    transmitter_ = std::make_unique<TapTransmitter>(fd_.get());
  }
  pump_ = std::thread([this] { pumpLoop(); });
  publishState();
}

TapDevice::~TapDevice() { shutdown(); }

void TapDevice::onHandleClosed() { shutdown(); }

void TapDevice::shutdown() {
  {
    std::scoped_lock g(reads_.lock, writes_.lock);
    if (closed_) return;
    closed_ = true;
    cancelLocked();
  }
  wakePump();
  if (pump_.joinable()) pump_.join();
  // What was written goes out before the device is let go.
  if (transmitter_) transmitter_->stop();
  {
    std::scoped_lock g(reads_.lock, writes_.lock, armLock_);
    fd_.reset();
    wake_.reset();
    poller_.reset();
  }
  // Without an open handle the driver reports the media as disconnected.
  mediaStatus(false);
}

bool TapDevice::tryTransfer(bool reading, uint8_t* data, DWORD size, DWORD* error, DWORD* transferred) {
  if (reading && offloads_) return tryReadFrame(data, size, error, transferred);
  ssize_t n;
  do {
    n = reading ? ::read(fd_.get(), data, size) : ::write(fd_.get(), data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  *error = n < 0 ? adapterErrorOf(errno) : ERROR_SUCCESS;
  *transferred = n < 0 ? 0 : static_cast<DWORD>(n);
  return true;
}

bool TapDevice::tryReadFrame(uint8_t* data, DWORD size, DWORD* error, DWORD* transferred) {
  *error = ERROR_SUCCESS;
  if (splitter_.empty()) {
    ssize_t n;
    do {
      n = ::read(fd_.get(), segment_.data(), segment_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n < static_cast<ssize_t>(sizeof(tap_offload::virtio_header))) {
      *error = n < 0 ? adapterErrorOf(errno) : ERROR_SUCCESS;
      *transferred = 0;
      return true;
    }
    tap_offload::virtio_header header;
    memcpy(&header, segment_.data(), sizeof(header));
    // A packet that cannot be split (the kernel sends none) is delivered as it came; one whose
    // frames could not be IPv4 packets is dropped, and the read waits for the next.
    if (!splitter_.load(header, segment_.data() + sizeof(header), static_cast<size_t>(n) - sizeof(header)) &&
        splitter_.empty()) {
      OutputDebugStringA("[tap] a segment whose frames exceed an IPv4 packet is dropped\n");
      return false;
    }
  }
  *transferred = static_cast<DWORD>(splitter_.take(data, size));
  return true;
}

DWORD TapDevice::read(void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* ov) {
  return transfer(true, buffer, size, transferred, ov);
}

DWORD TapDevice::write(const void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* ov) {
  return transfer(false, const_cast<void*>(buffer), size, transferred, ov);
}

DWORD TapDevice::transfer(bool reading, void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* ov) {
  auto* data = static_cast<uint8_t*>(buffer);
  if (!reading && transmitter_) {
    // Taken at once, as a device with a free ring takes a frame.
    const DWORD error = transmitter_->accept(data, size, ov != nullptr && overlapped() ? ov : nullptr);
    *transferred = error == ERROR_SUCCESS ? size : 0;
    return error;
  }
  OVERLAPPED own{};
  {
    Direction& d = direction(reading);
    std::lock_guard<std::mutex> g(d.lock);
    if (closed_) return ERROR_INVALID_HANDLE;
    // Operations finish in the order they were started: only the first may go at once.
    if (d.queue.empty()) {
      DWORD error = ERROR_SUCCESS;
      if (tryTransfer(reading, data, size, &error, transferred)) return error;
    }
    if (ov == nullptr || !overlapped()) {
      // A synchronous handle waits for an operation of its own.
      own.Internal = STATUS_PENDING;
      d.queue.push_back({&own, data, size});
    } else {
      d.queue.push_back({ov, data, size});
    }
    d.waiting.store(true, std::memory_order_release);
  }
  armDevice();
  if (ov != nullptr && overlapped()) return ERROR_IO_PENDING;
  platform::waitForOverlapped(&own);
  *transferred = static_cast<DWORD>(own.InternalHigh);
  return platform::overlappedError(&own);
}

DWORD TapDevice::flush() {
  if (closed_) return ERROR_INVALID_HANDLE;
  return transmitter_ ? transmitter_->flush() : ERROR_SUCCESS;
}

void TapDevice::cancel() {
  std::scoped_lock g(reads_.lock, writes_.lock);
  cancelLocked();
  if (transmitter_) transmitter_->cancel();
}

void TapDevice::cancelLocked() {
  for (Direction* d : {&reads_, &writes_}) {
    for (const Operation& op : d->queue) {
      platform::completeOverlapped(op.ov, ERROR_OPERATION_ABORTED, 0);
    }
    d->queue.clear();
    d->waiting.store(false, std::memory_order_release);
  }
}

void TapDevice::wakePump() {
  const uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(wake_.get(), &one, sizeof(one));
  } while (n < 0 && errno == EINTR);
}

void TapDevice::armDevice() {
  // The flags are read under the lock, after the caller set its own: the last call to arm
  // sees every operation queued before it, so a pump that found its queue empty cannot take
  // back the interest of an operation queued meanwhile.
  std::lock_guard<std::mutex> g(armLock_);
  if (closed_.load(std::memory_order_acquire)) return;
  const unsigned interest = (reads_.waiting.load(std::memory_order_acquire) ? EPOLLIN : 0u) |
                            (writes_.waiting.load(std::memory_order_acquire) ? EPOLLOUT : 0u);
  // Nothing waits: an interest left from before reports at most once, to a pump that finds
  // nothing to do.
  if (interest == 0) return;
  epoll_event event{};
  event.events = EPOLLONESHOT | interest;
  event.data.fd = fd_.get();
  if (::epoll_ctl(poller_.get(), EPOLL_CTL_MOD, fd_.get(), &event) != 0) {
    // Cannot happen while the device is registered; the pump then looks once more itself.
    wakePump();
  }
}

void TapDevice::serve(bool reading) {
  Direction& d = direction(reading);
  std::lock_guard<std::mutex> g(d.lock);
  while (!closed_ && !d.queue.empty()) {
    const Operation op = d.queue.front();
    DWORD error = ERROR_SUCCESS;
    DWORD transferred = 0;
    if (!tryTransfer(reading, op.data, op.size, &error, &transferred)) return;
    d.queue.pop_front();
    d.waiting.store(!d.queue.empty(), std::memory_order_release);
    platform::completeOverlapped(op.ov, error, transferred);
  }
}

// Waits for the device on behalf of pending operations, so that no caller ever blocks in
// the device itself and closing the handle never waits for a packet. An operation that has
// to wait arms the device's interest itself (armDevice), without waking the pump: in a
// virtual machine a wake-up costs more than the packet it waits for.
void TapDevice::pumpLoop() {
  for (;;) {
    // fd_, wake_ and poller_ stay valid until this thread has been joined.
    if (closed_.load(std::memory_order_acquire)) return;
    epoll_event events[2];
    const int n = ::epoll_wait(poller_.get(), events, 2, -1);
    if (n < 0) continue;
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd != wake_.get()) continue;
      uint64_t count;
      while (::read(wake_.get(), &count, sizeof(count)) > 0) {
      }
    }
    // The queues are looked at without their locks, so that the pump never waits for a
    // transfer in progress; one that starts waiting after this look arms the device again.
    const bool reads = reads_.waiting.load(std::memory_order_acquire);
    const bool writes = writes_.waiting.load(std::memory_order_acquire);
    if (reads) serve(true);
    if (writes) serve(false);
    // The interest fired once (or a wake asked for a look): what still waits is armed anew.
    armDevice();
  }
}

}  // namespace tap_device
