#include "kivnet/udp_login_channel.h"

namespace kiv {

void UdpLoginDefaultKivUdpChannel::deliver(int channelId, const std::string& packet) {
  if (receiver_) receiver_->OnRecvPacket(channelId, packet);
}

}  // namespace kiv
