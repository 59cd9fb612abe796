// The session's data channels: the table of receivers, the sends (forwarded
// to TunnelSender), the reliable-channel manager and the retransmissions it owes.
#include <winsock2.h>


#include "kivnet/channel_frame.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/rel_session_mgr.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr uint8_t kStreamControlChannel = 34;
constexpr uint8_t kReliableMessageChannel = 33;

}  // namespace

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

bool UdpClientSession::sendChannelData(const std::string& bytes, uint8_t channel) {
  SessionLock lock(mutex_);
  return tunnelSender_.sendChannelData(bytes.data(), bytes.size(), channel);
}

void UdpClientSession::setRelSessionMgr() {
  SessionLock lock(mutex_);
  if (channels_.relSessionMgr() || destroyed_) return;
  auto manager = std::make_shared<RelSessionMgr>(sessionId_);
  // The manager belongs to this session and never outlives its use here.
  manager->setLogCallback([this](const std::string& line) { log("%s", line.c_str()); });
  channels_.setRelSessionMgr(std::move(manager));
}

std::shared_ptr<RelSessionMgr> UdpClientSession::relSessionMgr() const {
  SessionLock lock(mutex_);
  return channels_.relSessionMgr();
}

bool UdpClientSession::dataChannelActive() const {
  SessionLock lock(mutex_);
  return channels_.active();
}

void UdpClientSession::driveReliableOutput() {
  std::shared_ptr<RelSessionMgr> manager;
  {
    SessionLock lock(mutex_);
    if (!channels_.active() || destroyed_ || sessionId_ == 0) return;
    manager = channels_.relSessionMgr();
  }
  if (!manager) return;
  RelSessionMgr::DatagramList channel34Out;
  RelSessionMgr::DatagramList channel33Out;
  manager->update(channel34Out, channel33Out);
  for (const std::string& datagram : channel34Out) sendChannelData(datagram, kStreamControlChannel);
  for (const std::string& datagram : channel33Out) sendChannelData(datagram, kReliableMessageChannel);
}

}  // namespace udpcomm
}  // namespace kiv
