// The session's data channels on the sending side: the table of receivers,
// tunnel packets on channel 1, any bytes on any channel, the reliable-channel
// manager and the retransmissions it owes.
#include <winsock2.h>

#include <cstring>

#include "kivnet/channel_frame.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/rel_session_mgr.h"
#include "kivnet/session_socket.h"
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

int UdpClientSession::sendChannelNetPacket(const std::string& packet) {
  log("sendChannelNetPacket,channelId=%d,size=%d", int(kTunnelChannel), int(packet.size()));
  uint64_t sessionId;
  {
    SessionLock lock(mutex_);
    if (sessionId_ == 0 || destroyed_) {
      log("session not connected yet, giveup ChannelPacket,channelId=%d\n", int(kTunnelChannel));
      return kChannelNetPacketResult;
    }
    channels_.markActive();
    sessionId = sessionId_;
  }
  // Compressing and sealing need nothing of the session's state, so the
  // session's other threads are not held up meanwhile.
  std::string datagram = keys_.sealChannel(kTunnelChannel, sessionId, packet.data(), packet.size());
  if (datagram.empty()) {
    log("session ended, giveup ChannelPacket,channelId=%d\n", int(kTunnelChannel));
    return kChannelNetPacketResult;
  }
  sendTunnelDatagram(datagram, sessionId);
  return kChannelNetPacketResult;
}

void UdpClientSession::sendTunnelDatagram(const std::string& datagram, uint64_t sessionId) {
  std::shared_ptr<SessionSocket> socket;
  SOCKADDR_STORAGE server{};
  int serverLength = 0;
  {
    SessionLock lock(mutex_);
    if (sessionId_ != sessionId || destroyed_) {
      log("session ended, giveup ChannelPacket,channelId=%d\n", int(kTunnelChannel));
      return;
    }
    if (!sockets_.sendTarget(socket, server, serverLength)) return;
  }
  // The socket is safe to send on from any thread; the session's other threads go on meanwhile.
  if (sendto(socket->socket(), datagram.data(), int(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&server),
             serverLength) >= 0)
    return;
  const int error = WSAGetLastError();
  SessionLock lock(mutex_);
  log("sendPacket failed, fd=%llu, channel=%d, size=%zu, error=%d\n", (unsigned long long)socket->socket(),
      int(kTunnelChannel), datagram.size(), error);
  // A socket that an address change replaced meanwhile says nothing about the session.
  if (sockets_.isCurrent(socket) && sessionId_ == sessionId && !destroyed_) processSessionTimeouted();
}

bool UdpClientSession::sendChannelData(const std::string& bytes, uint8_t channel) {
  SessionLock lock(mutex_);
  return encodeChannelPacket(bytes.data(), bytes.size(), channel);
}

bool UdpClientSession::encodeChannelPacket(const void* bytes, size_t length, uint8_t channel) {
  // Without a session id the server could not tell whose packet it is.
  if (sessionId_ == 0 || destroyed_) {
    log("encodeChannelPacket, session not connected, channelId=%d,size=%zu dropped\n", int(channel), length);
    return false;
  }
  std::string datagram = keys_.sealChannel(channel, sessionId_, bytes, length);
  if (datagram.empty()) return false;
  return sendDatagram(datagram, channel, true);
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
