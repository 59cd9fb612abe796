// The write side of an adapter handle whose TUN device has offloads: frames the product writes
// are taken at once into a queue, and a thread of the handle hands them to the kernel,
// joining consecutive TCP segments of a flow while more frames wait behind them. Nothing is
// held back for a frame that has not been written yet: a batch is what waits when the thread
// comes round.
//
// A writer that flushes (FlushFileBuffers) after its frames writes them itself, on its own
// thread, unless another thread is writing already: from its first flush on, its frames no
// longer wake the sending thread, whose sleep and wake-up cost more than a batch's write. The
// sending thread still comes round every `backstop` while such frames arrive, so that a frame
// no flush follows waits no longer than that, and takes them at once when many wait.
//
// The queues keep the room of the largest burst while frames come; at a look of the program's
// idle give-back that finds no batch sent since the look before and nothing queued or being
// written, they give it back down to what a light flow's bursts need, so that a transfer's
// memory goes when the transfer ends.
//
// Thread: accept, flush, cancel and stop from any thread; the sending thread is its own.
#pragma once

#include <windef.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "common/idle_give_back.h"

#include "frame_coalescer.h"

struct _OVERLAPPED;

namespace tap_device {

class TapTransmitter {
 public:
  static constexpr std::chrono::milliseconds kBackstop{20};

  explicit TapTransmitter(int fd, std::chrono::milliseconds backstop = kBackstop);
  ~TapTransmitter() { stop(); }
  TapTransmitter(const TapTransmitter&) = delete;
  TapTransmitter& operator=(const TapTransmitter&) = delete;

  // Takes one frame: ERROR_SUCCESS when it is queued for the device, ERROR_IO_PENDING when the
  // queue is full and `ov` completes once the frame has been written (with the write's error
  // when it was not), else the error of a frame the device cannot take (not an IP packet, or
  // the device is gone). After a write failed on a link that is down, frames are written one
  // at a time on the caller's thread, each failing on its own, until one goes through.
  DWORD accept(const uint8_t* frame, size_t length, _OVERLAPPED* ov);
  // Writes what is queued before it returns, or leaves it to the thread writing already;
  // ERROR_SUCCESS, or the error every write gets once the device is gone.
  DWORD flush();
  // Ends waiting writes with ERROR_OPERATION_ABORTED.
  void cancel();
  // Sends what is queued, then ends the thread. The descriptor stays the caller's.
  void stop();

 private:
  struct Frames {
    std::vector<std::vector<uint8_t>> slots;
    std::vector<_OVERLAPPED*> waiters;  // per slot: the write waiting for it, or null
    size_t count = 0;
    void push(const uint8_t* data, size_t length, _OVERLAPPED* waiter);
    // Frees the slots beyond `keep` and the frames queued.
    void shrink(size_t keep);
  };
  struct Waiting {
    _OVERLAPPED* ov;
    const uint8_t* data;
    size_t length;
  };

  // What writing a batch came to.
  struct Outcome {
    DWORD first = 0;          // ERROR_SUCCESS, or the error of the first write that failed
    bool lastFailed = false;  // the last write failed
    DWORD gone = 0;           // the device is gone (the batch's writes stopped there)
  };

  void run();
  // Whether the queues hold more room than an idle transmitter keeps; lock_ held.
  bool roomAboveIdle() const;
  // The give-back's look: whether a batch was sent since the last look. When not, the room of
  // past bursts goes unless something is queued or being written.
  bool lookForQuiet();
  // Gives the room of past bursts back; lock_ held and no batch being written.
  void shrinkToIdle();
  // Takes the queue and writes it, with lock_ held on entry and on return; nothing else may
  // be sending. False, and nothing done, when the queue is empty.
  bool sendQueued(std::unique_lock<std::mutex>& g);
  Outcome send(const Frames& frames);
  // One write of the device: 0, or the errno of a write that failed.
  int write(const tap_offload::device_write& unit);
  int writeFramesOf(const tap_offload::device_write& unit);
  // Writes one frame at once on the caller's thread; lock_ is held and nothing is queued.
  DWORD writeNow(const uint8_t* frame, size_t length);

  const int fd_;
  std::mutex lock_;
  std::condition_variable ready_;  // frames queued, or stopping: for the sending thread
  std::condition_variable room_;   // room in the queue, a batch sent, stopping, or gone: for writers
  Frames queued_;              // guarded by lock_
  std::deque<Waiting> waiting_;  // guarded by lock_: writes beyond the queue's room
  bool stopping_ = false;      // guarded by lock_
  DWORD gone_ = 0;             // guarded by lock_: the error every write gets once the device is gone
  bool failing_ = false;       // guarded by lock_: the last write failed; writes go one at a time
  bool sending_batch_ = false; // guarded by lock_: a batch is being written (by the thread or a flush)
  bool wanted_ = false;        // guarded by lock_: the queue is to be sent now (by the sending thread)
  bool parked_ = false;        // guarded by lock_: the sending thread sleeps until it is woken
  bool deferred_ = false;      // guarded by lock_: frames came from a flushing writer since the thread looked
  bool sentSinceLook_ = false; // guarded by lock_: a batch was taken to be written since the give-back looked
  const unsigned id_;          // which transmitter a thread's flushes are for
  const std::chrono::milliseconds backstop_;
  std::thread thread_;

  // Whoever writes a batch (sending_batch_ set) owns these.
  Frames sending_;
  tap_offload::FrameCoalescer coalescer_;
  std::vector<tap_offload::frame_view> views_;
  std::vector<tap_offload::device_write> units_;

  // Last: leaves the looks before the queues go.
  IdleGiveBack::Member idle_{[this] { return lookForQuiet(); }};
};

}  // namespace tap_device
