// The session's data channels: the table of receivers, the sends (forwarded
// to TunnelSender), and the reliable-channel manager.
#include <winsock2.h>

#include "kivnet/rel_session_mgr.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

void UdpClientSession::setDataChannel(std::shared_ptr<KivDataChannelBase> channel) {
  if (!channel) return;
  SessionLock lock(mutex_);
  if (destroyed_) return;
  channels_.setReceiver(channel);
}

std::shared_ptr<KivDataChannelBase> UdpClientSession::channelAt(int channelId) {
  if (channelId < 0 || channelId >= kChannelCount) return nullptr;
  SessionLock lock(mutex_);
  return channels_.at(uint8_t(channelId));
}

int UdpClientSession::sendChannelNetPacket(const std::string& packet) { return sendChannelNetPackets(&packet, 1); }

int UdpClientSession::sendChannelNetPackets(const std::string* packets, size_t count) {
  tunnelSender_.sendPackets(packets, count);
  return kChannelNetPacketResult;
}

int UdpClientSession::handOverChannelNetPackets(std::string* packets, size_t count) {
  tunnelSender_.handOverPackets(packets, count);
  return kChannelNetPacketResult;
}

bool UdpClientSession::sendChannelData(const std::string& bytes, uint8_t channel) {
  SessionLock lock(mutex_);
  return tunnelSender_.sendChannelData(bytes.data(), bytes.size(), channel);
}

void UdpClientSession::setRelSessionMgr() {
  SessionLock lock(mutex_);
  if (channels_.relSessionMgr() || destroyed_) return;
  auto manager = std::make_shared<RelSessionMgr>(sessionId_);
  // The manager belongs to this session and never outlives its use here.
  manager->setLogCallback([this](const std::string& line) { log_.log("%s", line.c_str()); });
  channels_.setRelSessionMgr(std::move(manager));
}

}  // namespace udpcomm
}  // namespace kiv
