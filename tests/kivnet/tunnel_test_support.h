// Helpers for tests of the tunnel's data path: receivers that record what
// the library hands them, and tunnel packets that say which they are.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kivnet/callbacks.h"

namespace kivtest {

// Every packet a data-channel receiver gets, with its channel.
class RecordingChannel final : public kiv::KivDataChannelBase {
 public:
  uint8_t channelAttribute() const override { return 0; }
  void deliver(int channelId, const std::string& packet) override;

  // Runs inside every deliver, before the packet is recorded.
  void setHook(std::function<void(int channelId, const std::string& packet)> hook);
  bool waitCount(size_t count, long long ms);
  size_t count() const;
  std::vector<std::pair<int, std::string>> packets() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void(int, const std::string&)> hook_;
  std::vector<std::pair<int, std::string>> packets_;
};

// The application's packet receiver, as the access client is given it.
class RecordingReceiver final : public kiv::IAccessDataChannelProtocol {
 public:
  bool OnRecvPacket(int channelId, const std::string& packet) override;
  void OnRecvBatchBegin() override;
  void OnRecvBatchEnd() override;
  void OnRecvBatchesDone() override;

  // Waits until every thread that ended batches has been told they are done; false, also,
  // when a thread was told so with no batch of its own ended.
  bool waitBatchesDone(long long ms);

  // Runs inside every OnRecvPacket, before the packet is recorded.
  void setHook(std::function<void()> hook);
  // What the receiver was told, in order: '[' a batch began, 'p' a packet, ']' it ended.
  std::string trace() const;

  bool waitCount(size_t count, long long ms);
  // Waits until the last batch begun has ended.
  bool waitBatchEnded(long long ms);
  size_t count() const;
  std::vector<std::string> packets() const;
  std::vector<int> channels() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> hook_;
  std::vector<std::string> packets_;
  std::vector<int> channels_;
  std::string trace_;
  std::map<std::thread::id, int> endedNotDone_;  // per thread: batches ended since it was told they are done
  int strayDones_ = 0;                            // told they are done with none ended
};

// A tunnel packet that names its own number: an IPv4-looking first byte,
// the number in bytes 4..7, then bytes derived from it; `size` is at least 8.
std::string numberedPacket(uint32_t number, size_t size);
// The number of a packet made by numberedPacket, or -1 when its bytes are not
// the ones that number and size give.
int64_t packetNumber(const std::string& packet);

}  // namespace kivtest
