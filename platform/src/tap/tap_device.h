// One open handle of a TAP adapter: the TUN device's file descriptor, the reads and writes
// waiting for it, and the driver state its control requests set.
#pragma once

#include <platform/file_object.h>
#include <platform/unique_fd.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "segment_splitter.h"
#include "tap_link.h"
#include "tap_model.h"
#include "tap_transmitter.h"

namespace tap_device {

class TapDevice final : public platform::FileObject {
 public:
  // Takes over fd (the TUN device, non-blocking), wake (an eventfd) and poller (an epoll
  // instance that holds both: wake level-triggered, fd with no interest yet). With `offloads` the
  // device hands over and takes large segments behind a virtio-net header; the handle's
  // reads and writes still see one frame at a time.
  TapDevice(platform::UniqueFd fd, platform::UniqueFd wake, platform::UniqueFd poller, uint32_t ifindex,
            std::string name, std::string guid, bool overlapped, bool offloads);
  ~TapDevice() override;

  DWORD read(void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* ov) override;
  DWORD write(const void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* ov) override;
  DWORD control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
                OVERLAPPED* ov) override;
  // Writes what the handle's writes have queued (a device with offloads), on the caller's thread.
  DWORD flush() override;
  void cancel() override;
  void onHandleClosed() override;

 private:
  struct Operation {
    OVERLAPPED* ov;
    uint8_t* data;
    DWORD size;
  };

  DWORD transfer(bool reading, void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* ov);
  // One non-blocking attempt; false when the device would block.
  bool tryTransfer(bool reading, uint8_t* data, DWORD size, DWORD* error, DWORD* transferred);
  // The read of one frame from a device with offloads: the next of the last segment's frames,
  // or a new segment. Reads lock held.
  bool tryReadFrame(uint8_t* data, DWORD size, DWORD* error, DWORD* transferred);
  void wakePump();
  // Asks the pump's poller to report the device once for what the queues wait for.
  void armDevice();
  void pumpLoop();
  void serve(bool reading);
  // Both locks held.
  void cancelLocked();
  void shutdown();

  // Driver requests (tap_controls.cpp); each returns a Win32 code.
  DWORD mediaStatus(bool connected);
  DWORD setCarrier(bool on);
  DWORD applyLease();
  DWORD dropLease();
  void publishState();

  const bool offloads_;
  const uint32_t ifindex_;
  const std::string name_;
  const std::string guid_;

  // Reads and writes have a lock each, so that a read of the device never waits for a write
  // (or the other way round): each guards its queue and its direction's use of fd_. closed_,
  // and fd_ and wake_ being valid, change only with both held.
  struct Direction {
    std::mutex lock;
    std::deque<Operation> queue;
    // Whether queue holds anything, for the pump to read without taking the lock.
    std::atomic<bool> waiting{false};
  };
  Direction& direction(bool reading) { return reading ? reads_ : writes_; }

  platform::UniqueFd fd_;
  platform::UniqueFd wake_;
  platform::UniqueFd poller_;
  std::mutex armLock_;  // orders the calls that set the device's interest
  std::atomic<bool> closed_{false};
  Direction reads_;
  Direction writes_;
  std::thread pump_;
  // With offloads: the last segment read and its frames still to deliver (reads lock), and
  // the write side.
  std::vector<uint8_t> segment_;
  tap_offload::SegmentSplitter splitter_;
  std::unique_ptr<TapTransmitter> transmitter_;

  std::mutex driverLock_;  // the driver state: control requests and the close
  tap_model::driver_state state_;
  bool leaseApplied_ = false;
  tap_link::lease_address applied_{};
  bool broughtUp_ = false;
};

}  // namespace tap_device
