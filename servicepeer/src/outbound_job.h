// One batch of a session's data-channel packets on the outbound lane: run()
// seals them, beside the lane's other batches; finish() hands the datagrams,
// in the order they were submitted, to the owner, which sends them. Buffers
// stay with the job and are reused when the lane gives it back as a spare.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channel_keys.h"
#include "kivnet/ordered_lane.h"

namespace servicepeer {

class OutboundJob : public kiv::OrderedLane::Job {
 public:
  using Finish = void (*)(void* owner, OutboundJob& job);
  OutboundJob(Finish finish, void* owner) : finish_(finish), owner_(owner) {}

  // Copies the packets in: the caller's may go once this returns.
  void fill(std::shared_ptr<ChannelKeys> keys, uint64_t sessionId, uint8_t channel, const sockaddr_in& to,
            const std::string* packets, size_t count);

  size_t size() const { return count_; }
  uint64_t sessionId() const { return sessionId_; }
  const sockaddr_in& address() const { return to_; }
  // Empty when sealing failed.
  const std::string& datagram(size_t i) const { return datagrams_[i]; }

  void run(size_t slot) override;
  // The keys are let go once the owner has sent the batch: a spare holds none.
  void finish() override {
    finish_(owner_, *this);
    keys_.reset();
  }

 private:
  void sealAll(ChannelKeys::Slot& slot);

  Finish finish_;
  void* owner_;
  std::shared_ptr<ChannelKeys> keys_;
  uint64_t sessionId_ = 0;
  uint8_t channel_ = 0;
  sockaddr_in to_{};
  int tail_ = 0;
  std::vector<std::string> packets_;
  std::vector<std::string> datagrams_;
  size_t count_ = 0;
};

}  // namespace servicepeer
