#include "tap_transmitter.h"

#include <errno.h>
#include <sys/uio.h>
#include <unistd.h>
#include <windows.h>

#include <platform/file_object.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>

#include "common/prefetch.h"

#include "adapter_errors.h"
#include "segment_splitter.h"

namespace tap_device {
namespace {

// Frames queued at most; a writer beyond them waits, as a device whose ring is full does. Room for
// the bursts a batched receive delivers at several gigabits, while the kernel takes each write.
constexpr size_t kQueuedFrames = 4096;
// Frames from writers that flush that wake the sending thread all the same: a writer that
// goes on writing for a long time before its flush must not fill the queue meanwhile.
constexpr size_t kFramesBeforeFlush = 1024;
// The slots an idle transmitter keeps: a light flow's bursts.
constexpr size_t kIdleSlots = 64;

// The lock is held for a frame's copy by the product's thread and for a batch's hand-over by the
// sending thread, a few hundred nanoseconds: a thread that finds it taken tries again for a
// moment before it sleeps, since sleeping and being woken cost more than the wait.
constexpr int kLockTries = 200;

// The transmitter the calling thread has flushed, by id: its frames wait for its flushes.
std::atomic<unsigned> transmitters{0};
thread_local unsigned flushedBy = 0;

std::unique_lock<std::mutex> lockSoon(std::mutex& m) {
  for (int i = 0; i < kLockTries; ++i) {
    if (m.try_lock()) return std::unique_lock<std::mutex>(m, std::adopt_lock);
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return std::unique_lock<std::mutex>(m);
}

}  // namespace

void TapTransmitter::Frames::push(const uint8_t* data, size_t length, _OVERLAPPED* waiter) {
  if (count == slots.size()) {
    slots.emplace_back();
    waiters.push_back(nullptr);
  }
  waiters[count] = waiter;
  slots[count++].assign(data, data + length);
  // The next frame most likely goes to the next slot, which the core that wrote out its last
  // frame may still hold: taken back now, it is ready by the time that frame comes.
  if (count < slots.size()) prefetchForWrite(slots[count].data(), slots[count].size());
}

void TapTransmitter::Frames::shrink(size_t keep) {
  keep = std::max(keep, count);
  if (slots.size() <= keep) return;
  slots.resize(keep);
  slots.shrink_to_fit();
  waiters.resize(keep);
  waiters.shrink_to_fit();
}

TapTransmitter::TapTransmitter(int fd, std::chrono::milliseconds backstop)
    : fd_(fd), id_(transmitters.fetch_add(1) + 1), backstop_(backstop) {
  thread_ = std::thread([this] { run(); });
}

DWORD TapTransmitter::accept(const uint8_t* frame, size_t length, _OVERLAPPED* ov) {
  // A TUN device takes IPv4 and IPv6 packets only, and says so at once.
  if (length == 0 || length > 65535 || ((frame[0] >> 4) != 4 && (frame[0] >> 4) != 6)) return ERROR_INVALID_PARAMETER;
  std::unique_lock<std::mutex> g = lockSoon(lock_);
  if (gone_ != 0) return gone_;
  if (stopping_) return ERROR_INVALID_HANDLE;
  if (failing_) {
    // Once what was queued is out, this frame alone, so that its own write tells the caller.
    if (queued_.count > 0) {
      wanted_ = true;
      ready_.notify_one();
    }
    room_.wait(g, [&] { return (queued_.count == 0 && !sending_batch_) || stopping_ || gone_ != 0; });
    if (gone_ != 0) return gone_;
    if (stopping_) return ERROR_INVALID_HANDLE;
    if (failing_) return writeNow(frame, length);
  }
  if (queued_.count >= kQueuedFrames || !waiting_.empty()) {
    // A full queue is not left to a flush that may be far off.
    wanted_ = true;
    ready_.notify_one();
    if (ov == nullptr) {
      // A synchronous handle waits for room.
      room_.wait(g, [&] { return queued_.count < kQueuedFrames || stopping_ || gone_ != 0; });
      if (gone_ != 0) return gone_;
      if (stopping_) return ERROR_INVALID_HANDLE;
    } else {
      waiting_.push_back({ov, frame, length});
      return ERROR_IO_PENDING;
    }
  }
  const bool idle = queued_.count == 0;
  queued_.push(frame, length, nullptr);
  bool wake = false;
  if (flushedBy != id_) {
    wake = idle || !wanted_;
    wanted_ = true;
  } else if (idle) {
    // A writer that flushes sends its frames itself. The sending thread only has to come
    // round in time for frames no flush follows: woken once if it sleeps without a timeout.
    wake = parked_ && !deferred_;
    deferred_ = true;
    wanted_ = false;  // what was wanted went with the last batch
  } else if (queued_.count >= kFramesBeforeFlush && !wanted_) {
    wanted_ = true;
    wake = true;
  }
  g.unlock();
  if (wake) ready_.notify_one();
  return ERROR_SUCCESS;
}

DWORD TapTransmitter::flush() {
  flushedBy = id_;
  std::unique_lock<std::mutex> g = lockSoon(lock_);
  if (gone_ != 0) return gone_;
  if (sending_batch_) {
    // The thread writing now takes these frames too when it comes round.
    wanted_ = true;
    return ERROR_SUCCESS;
  }
  // What other writers queue meanwhile goes too, a few rounds at most, so that no flush is
  // held without end by a stream of other threads' frames.
  for (int round = 0; round < 4 && sendQueued(g); ++round) {
  }
  const bool left = queued_.count > 0;
  if (left) wanted_ = true;
  const bool wake = left || stopping_;
  const DWORD gone = gone_;
  g.unlock();
  if (wake) ready_.notify_one();
  return gone;
}

void TapTransmitter::cancel() {
  std::lock_guard<std::mutex> g(lock_);
  for (const Waiting& w : waiting_) platform::completeOverlapped(w.ov, ERROR_OPERATION_ABORTED, 0);
  waiting_.clear();
}

void TapTransmitter::stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
  }
  ready_.notify_one();
  room_.notify_all();
  if (thread_.joinable()) thread_.join();
  cancel();
}

void TapTransmitter::run() {
  std::unique_lock<std::mutex> g = lockSoon(lock_);
  const auto mustSend = [&] { return !sending_batch_ && queued_.count > 0 && (wanted_ || stopping_); };
  // Stopping ends the thread once everything queued is sent and no flush is writing.
  const auto done = [&] { return stopping_ && queued_.count == 0 && !sending_batch_; };
  for (;;) {
    if (done()) return;
    if (mustSend()) {
      sendQueued(g);
    } else if (deferred_) {
      // Writers that flush queue frames without waking this thread: it comes round anyway, and
      // what no flush took in the meantime goes then.
      deferred_ = false;
      if (!ready_.wait_for(g, backstop_, [&] { return mustSend() || done(); }) && queued_.count > 0) wanted_ = true;
    } else {
      parked_ = true;
      ready_.wait(g, [&] { return mustSend() || done() || deferred_; });
      parked_ = false;
    }
  }
}

bool TapTransmitter::roomAboveIdle() const {
  return queued_.slots.size() > kIdleSlots || sending_.slots.size() > kIdleSlots;
}

bool TapTransmitter::lookForQuiet() {
  std::unique_lock<std::mutex> g = lockSoon(lock_);
  if (std::exchange(sentSinceLook_, false)) return true;
  if (!sending_batch_ && queued_.count == 0 && waiting_.empty() && roomAboveIdle()) shrinkToIdle();
  return false;
}

void TapTransmitter::shrinkToIdle() {
  queued_.shrink(kIdleSlots);
  sending_.count = 0;  // the last batch's, all written
  sending_.shrink(kIdleSlots);
  std::vector<tap_offload::frame_view>().swap(views_);
  std::vector<tap_offload::device_write>().swap(units_);
}

bool TapTransmitter::sendQueued(std::unique_lock<std::mutex>& g) {
  if (queued_.count == 0) return false;
  std::swap(queued_, sending_);
  queued_.count = 0;
  wanted_ = false;
  sentSinceLook_ = true;
  // Writers that waited for room take it now, in their order; each completes once its
  // frame has been written.
  while (!waiting_.empty() && queued_.count < kQueuedFrames) {
    const Waiting w = waiting_.front();
    waiting_.pop_front();
    queued_.push(w.data, w.length, w.ov);
  }
  // Their writers wait for them: they go next.
  wanted_ = queued_.count > 0;
  sending_batch_ = true;
  // Once the device is gone nothing more is written to its descriptor (its number may
  // already name another file): what was queued fails as the device's loss.
  const DWORD gone = gone_;
  g.unlock();
  room_.notify_all();
  Outcome outcome;
  if (gone != 0) {
    outcome.first = gone;
  } else {
    outcome = send(sending_);
    if (outcome.gone != 0) {
      // Writers learn of the loss before any write of this batch completes as failed.
      std::lock_guard<std::mutex> lost(lock_);
      gone_ = outcome.gone;
    }
  }
  // A frame of a batch in which a write failed is not known to have gone: failed, never
  // reported as a success.
  for (size_t i = 0; i < sending_.count; ++i) {
    if (sending_.waiters[i] == nullptr) continue;
    platform::completeOverlapped(sending_.waiters[i], outcome.first,
                                 outcome.first == ERROR_SUCCESS ? static_cast<DWORD>(sending_.slots[i].size()) : 0);
    sending_.waiters[i] = nullptr;
  }
  g = lockSoon(lock_);
  if (gone == 0 && outcome.gone == 0) failing_ = outcome.lastFailed;  // whether the link takes frames now
  sending_batch_ = false;
  room_.notify_all();
  return true;
}

TapTransmitter::Outcome TapTransmitter::send(const Frames& frames) {
  views_.clear();
  for (size_t i = 0; i < frames.count; ++i) views_.push_back({frames.slots[i].data(), frames.slots[i].size()});
  coalescer_.coalesce(views_, &units_);
  Outcome outcome;
  for (const tap_offload::device_write& unit : units_) {
    const int error = write(unit);
    if (error == 0) {
      outcome.lastFailed = false;
      continue;
    }
    if (outcome.first == ERROR_SUCCESS) outcome.first = adapterErrorOf(error);
    outcome.lastFailed = true;
    if (adapterGone(error)) {
      outcome.gone = adapterErrorOf(error);
      return outcome;
    }
    // A frame the stack refuses is dropped, as a network would drop it; the next is tried.
  }
  return outcome;
}

DWORD TapTransmitter::writeNow(const uint8_t* frame, size_t length) {
  tap_offload::device_write unit;
  unit.head = {frame, length};
  unit.frames = 1;
  const int error = write(unit);
  if (error == 0) {
    failing_ = false;
    return ERROR_SUCCESS;
  }
  if (adapterGone(error)) gone_ = adapterErrorOf(error);
  return adapterErrorOf(error);
}

int TapTransmitter::write(const tap_offload::device_write& unit) {
  // The header, the first frame (or the joined headers and first payload), the other payloads.
  iovec parts[2 + 64];
  size_t count = 0;
  parts[count++] = {const_cast<tap_offload::virtio_header*>(&unit.header), sizeof(unit.header)};
  parts[count++] = {const_cast<uint8_t*>(unit.head.data), unit.head.length};
  size_t next = 0;
  std::vector<uint8_t> joined;
  if (unit.payloads.size() > 64) {
    // More pieces than one call takes: gather them into one buffer.
    joined.assign(unit.head.data, unit.head.data + unit.head.length);
    for (const tap_offload::frame_view& p : unit.payloads) joined.insert(joined.end(), p.data, p.data + p.length);
    parts[1] = {joined.data(), joined.size()};
    next = unit.payloads.size();
  }
  for (; next < unit.payloads.size(); ++next) {
    parts[count++] = {const_cast<uint8_t*>(unit.payloads[next].data), unit.payloads[next].length};
  }
  ssize_t n;
  do {
    n = ::writev(fd_, parts, static_cast<int>(count));
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EINVAL && unit.frames > 1) return writeFramesOf(unit);
  return n < 0 ? errno : 0;
}

// A joined segment the kernel refused goes as the frames it was made of.
int TapTransmitter::writeFramesOf(const tap_offload::device_write& unit) {
  std::vector<uint8_t> packet(unit.head.data, unit.head.data + unit.head.length);
  for (const tap_offload::frame_view& p : unit.payloads) packet.insert(packet.end(), p.data, p.data + p.length);
  tap_offload::SegmentSplitter splitter;
  splitter.load(unit.header, packet.data(), packet.size());
  std::vector<uint8_t> frame(sizeof(tap_offload::virtio_header) + 65535);
  const tap_offload::virtio_header plain{};
  memcpy(frame.data(), &plain, sizeof(plain));
  int first = 0;
  while (!splitter.empty()) {
    const size_t length = splitter.take(frame.data() + sizeof(plain), 65535);
    ssize_t n;
    do {
      n = ::write(fd_, frame.data(), sizeof(plain) + length);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) continue;
    if (first == 0) first = errno;
    if (adapterGone(errno)) return errno;
  }
  return first;
}

}  // namespace tap_device
