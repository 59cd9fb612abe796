/*
 * Passes a packet to the receiver after joining it to the batch; without a receiver it is dropped.
 */
#include "kivnet/udp_login_channel.h"

#include "kivnet/receive_batch.h"

namespace kiv {

void UdpLoginDefaultKivUdpChannel::deliver(int channelId, const std::string& packet) {
  if (!receiver_) return;
  ReceiveBatch::join(receiver_);
  receiver_->OnRecvPacket(channelId, packet);
}

}  // namespace kiv
