/*
 * Records what a channel or receiver is handed, so that a test on another thread can wait for it
 * and then inspect copies. Each recorder guards its state with one mutex and signals a condition
 * variable when packets arrive. Numbered packets complement this: their bytes follow from a number
 * and a size, so a received packet can be checked without keeping the one sent.
 */
#include "tunnel_test_support.h"

namespace kivtest {

namespace {

// Unsigned arithmetic wraps, so the result is the same on each run: number 0 at position 8 gives
// 324024 >> 13 = 39.
uint8_t patternByte(uint32_t number, size_t position) {
  uint32_t x = number * 2654435761u + uint32_t(position) * 40503u;
  return uint8_t(x >> 13);
}

}  // namespace

void RecordingChannel::deliver(int channelId, const std::string& packet) {
  std::function<void(int, const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hook = hook_;
  }
  // The hook runs on a copy with the mutex released, so it may block or call back into this object
  // without deadlock. The packet is recorded after it returns, so waitCount cannot see a packet
  // whose hook is still running.
  if (hook) hook(channelId, packet);
  std::lock_guard<std::mutex> lock(mutex_);
  packets_.emplace_back(channelId, packet);
  changed_.notify_all();
}

void RecordingChannel::setHook(std::function<void(int, const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

bool RecordingChannel::waitCount(size_t count, long long ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return packets_.size() >= count; });
}

size_t RecordingChannel::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return packets_.size();
}

std::vector<std::pair<int, std::string>> RecordingChannel::packets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return packets_;
}

bool RecordingReceiver::OnRecvPacket(int channelId, const std::string& packet) {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hook = hook_;
  }
  if (hook) hook();
  // One lock covers all three updates, so packets_ and channels_ keep matching indexes and the
  // trace agrees with them.
  std::lock_guard<std::mutex> lock(mutex_);
  packets_.push_back(packet);
  channels_.push_back(channelId);
  trace_ += 'p';
  changed_.notify_all();
  return true;
}

void RecordingReceiver::OnRecvBatchBegin() {
  std::lock_guard<std::mutex> lock(mutex_);
  trace_ += '[';
}

void RecordingReceiver::OnRecvBatchEnd() {
  std::lock_guard<std::mutex> lock(mutex_);
  trace_ += ']';
  ++endedNotDone_[std::this_thread::get_id()];
  changed_.notify_all();
}

void RecordingReceiver::OnRecvBatchesDone() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A thread with no entry yet gets 0 here, so its call counts as stray. One call settles all
  // batches the thread has ended: after two ends the count goes from 2 to 0, and a second call in
  // a row is stray.
  int& ended = endedNotDone_[std::this_thread::get_id()];
  if (ended == 0) ++strayDones_;
  ended = 0;
  changed_.notify_all();
}

bool RecordingReceiver::waitBatchesDone(long long ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // With no batch ended yet this holds at once. A stray call is not waited for but turns the
  // result false afterwards.
  const bool done = changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    for (const auto& thread : endedNotDone_)
      if (thread.second != 0) return false;
    return true;
  });
  return done && strayDones_ == 0;
}

void RecordingReceiver::setHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

std::string RecordingReceiver::trace() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return trace_;
}

bool RecordingReceiver::waitCount(size_t count, long long ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return packets_.size() >= count; });
}

bool RecordingReceiver::waitBatchEnded(long long ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Looks only at the latest event: "[pp]" satisfies it, while "[pp][" waits for the next end.
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !trace_.empty() && trace_.back() == ']'; });
}

size_t RecordingReceiver::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return packets_.size();
}

std::vector<std::string> RecordingReceiver::packets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return packets_;
}

std::vector<int> RecordingReceiver::channels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channels_;
}

// The per-thread batch counts stay, so a batch that ended before the clear still needs its
// OnRecvBatchesDone.
void RecordingReceiver::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  packets_.clear();
  channels_.clear();
  trace_.clear();
}

// Bytes 4 to 7 hold the number, lowest byte first (258 gives 2, 1, 0, 0), and the bytes after the
// first are otherwise pattern. Sizes below 8 are raised to 8 to make room for it.
std::string numberedPacket(uint32_t number, size_t size) {
  if (size < 8) size = 8;
  std::string packet(size, '\0');
  packet[0] = char(0x45);
  for (size_t i = 1; i < 4; ++i) packet[i] = char(patternByte(number, i));
  for (int i = 0; i < 4; ++i) packet[4 + size_t(i)] = char(number >> (8 * i));
  for (size_t i = 8; i < size; ++i) packet[i] = char(patternByte(number, i));
  return packet;
}

int64_t packetNumber(const std::string& packet) {
  if (packet.size() < 8) return -1;
  uint32_t number = 0;
  for (int i = 0; i < 4; ++i) number |= uint32_t(uint8_t(packet[4 + size_t(i)])) << (8 * i);
  // Rebuilding the packet exposes any changed byte. The size is not encoded, so a prefix of 8
  // bytes or more still gives its number. The 64-bit result keeps -1 apart from every 32-bit
  // number.
  return packet == numberedPacket(number, packet.size()) ? int64_t(number) : -1;
}

}  // namespace kivtest
