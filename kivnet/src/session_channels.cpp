// The session's table of data-channel receivers.
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

// The channels one receiver serves.
constexpr int kReceiverChannels[] = {1, 2, 3, 17, 18, 33, 34, 49, 50, 65, 81, 97, 98, 113, 114};

}  // namespace

void UdpClientSession::setDataChannel(std::shared_ptr<KivDataChannelBase> channel) {
  if (!channel) return;
  SessionLock lock(*this);
  if (destroyed_) return;
  for (int id : kReceiverChannels) channels_[size_t(id)] = channel;
}

std::shared_ptr<KivDataChannelBase> UdpClientSession::channelAt(int channelId) {
  if (channelId < 0 || channelId >= kChannelCount) return nullptr;
  SessionLock lock(*this);
  return channels_[size_t(channelId)];
}

}  // namespace udpcomm
}  // namespace kiv
