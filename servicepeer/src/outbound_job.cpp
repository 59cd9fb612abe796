/*
 * Seals one batch of a session's channel packets. fill() copies the batch in, run() seals it with
 * the cipher of the given slot, and the datagrams wait in the job until they are sent.
 */
#include "outbound_job.h"

#include <exception>
#include <mutex>

#include "kivnet/channel_frame.h"
#include "kivnet/outer_layer.h"

namespace servicepeer {

void OutboundJob::fill(std::shared_ptr<ChannelKeys> keys, uint64_t sessionId, uint8_t channel, const sockaddr_in& to,
                       const std::string* packets, size_t count) {
  keys_ = std::move(keys);
  sessionId_ = sessionId;
  channel_ = channel;
  to_ = to;
  // One tail length for the batch: its equal packets make equal datagrams, sent as one.
  tail_ = kiv::udpcomm::randomOuterTail();
  count_ = count;
  // Buffers grow but do not shrink, so count_ tells how many belong to this batch.
  if (packets_.size() < count) {
    packets_.resize(count);
    datagrams_.resize(count);
  }
  for (size_t i = 0; i < count; ++i) packets_[i].assign(packets[i]);
}

void OutboundJob::run(size_t slot) {
  if (slot != 0) {
    sealAll(keys_->seal[slot]);
    return;
  }
  std::lock_guard<std::mutex> lock(keys_->sealSlotZero);
  sealAll(keys_->seal[0]);
}

void OutboundJob::sealAll(ChannelKeys::Slot& slot) {
  try {
    kiv::udpcomm::sealServerChannelDatagramsInto(slot.cipher, channel_, packets_.data(), count_, datagrams_.data(),
                                                 &slot.gate, tail_);
  } catch (const std::exception&) {
    // Emptied so that datagrams left from an earlier batch cannot be taken for this one's.
    for (size_t i = 0; i < count_; ++i) datagrams_[i].clear();
  }
}

}  // namespace servicepeer
