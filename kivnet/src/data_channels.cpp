/*
 * Gives one receiver to a fixed set of channel ids and records in a bitmap which ids ever had one;
 * clearing drops the receivers but leaves the bitmap as it is.
 */
#include "kivnet/data_channels.h"

namespace kiv {
namespace udpcomm {

namespace {

// The channels one receiver serves.
constexpr int kReceiverChannels[] = {1, 2, 3, 17, 18, 33, 34, 49, 50, 65, 81, 97, 98, 113, 114};

}  // namespace

void DataChannels::setReceiver(const std::shared_ptr<KivDataChannelBase>& receiver) {
  for (int id : kReceiverChannels) {
    receivers_[size_t(id)] = receiver;
    everHad_[id / 32].fetch_or(uint32_t(1) << (id % 32), std::memory_order_release);
  }
}

void DataChannels::clear() {
  for (auto& receiver : receivers_) receiver.reset();
}

}  // namespace udpcomm
}  // namespace kiv
