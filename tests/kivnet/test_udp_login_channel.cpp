/*
 * Feeds packets into a login data channel through deliver() and checks what comes out: a recording
 * receiver must see the same channel ids and bytes in order, and a channel built on a null
 * receiver must accept a packet quietly.
 */
#include "kivnet/udp_login_channel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Recorder final : public kiv::IAccessDataChannelProtocol {
 public:
  bool OnRecvPacket(int channelId, const std::string& packet) override {
    received.emplace_back(channelId, packet);
    return false;
  }
  std::vector<std::pair<int, std::string>> received;
};

}  // namespace

TEST(UdpLoginDefaultKivUdpChannel, PassesChannelAndPacketToTheReceiver) {
  auto receiver = std::make_shared<Recorder>();
  std::shared_ptr<kiv::KivDataChannelBase> channel = std::make_shared<kiv::UdpLoginDefaultKivUdpChannel>(receiver);
  // The explicit length 5 keeps the NUL inside the packet; a string built from the bare literal
  // would end after "E".
  channel->deliver(2, std::string("E\0pkt", 5));
  channel->deliver(65, "");
  ASSERT_EQ(receiver->received.size(), 2u);
  EXPECT_EQ(receiver->received[0], std::make_pair(2, std::string("E\0pkt", 5)));
  EXPECT_EQ(receiver->received[1], std::make_pair(65, std::string()));
}

TEST(UdpLoginDefaultKivUdpChannel, WithoutReceiverSwallowsPackets) {
  kiv::UdpLoginDefaultKivUdpChannel channel(nullptr);
  channel.deliver(1, "packet");
  EXPECT_EQ(channel.channelAttribute(), 0);
}
