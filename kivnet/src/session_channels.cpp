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

// The channels one receiver serves.
constexpr int kReceiverChannels[] = {1, 2, 3, 17, 18, 33, 34, 49, 50, 65, 81, 97, 98, 113, 114};

constexpr uint8_t kStreamControlChannel = 34;
constexpr uint8_t kReliableMessageChannel = 33;

}  // namespace

void UdpClientSession::setDataChannel(std::shared_ptr<KivDataChannelBase> channel) {
  if (!channel) return;
  SessionLock lock(*this);
  if (destroyed_) return;
  for (int id : kReceiverChannels) {
    channels_[size_t(id)] = channel;
    receiverBits_[id / 32].fetch_or(uint32_t(1) << (id % 32), std::memory_order_release);
  }
}

std::shared_ptr<KivDataChannelBase> UdpClientSession::channelAt(int channelId) {
  if (channelId < 0 || channelId >= kChannelCount) return nullptr;
  SessionLock lock(*this);
  return channels_[size_t(channelId)];
}

int UdpClientSession::sendChannelNetPacket(const std::string& packet) {
  log("sendChannelNetPacket,channelId=%d,size=%d", int(kTunnelChannel), int(packet.size()));
  uint64_t sessionId;
  {
    SessionLock lock(*this);
    if (sessionId_ == 0 || destroyed_) {
      log("session not connected yet, giveup ChannelPacket,channelId=%d\n", int(kTunnelChannel));
      return kChannelNetPacketResult;
    }
    dataChannelActive_ = true;
    sessionId = sessionId_;
  }
  // Compressing and sealing need nothing of the session's state, so the
  // session's other threads are not held up meanwhile.
  std::string datagram = sealChannelDatagram(kTunnelChannel, sessionId, packet.data(), packet.size());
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
    SessionLock lock(*this);
    if (sessionId_ != sessionId || destroyed_) {
      log("session ended, giveup ChannelPacket,channelId=%d\n", int(kTunnelChannel));
      return;
    }
    socket = sockets_.v4 ? sockets_.v4 : sockets_.v6;
    if (!socket || serverAddress_.size() > sizeof server) return;
    std::memcpy(&server, serverAddress_.data(), serverAddress_.size());
    serverLength = int(serverAddress_.size());
  }
  // The socket is safe to send on from any thread; the session's other threads go on meanwhile.
  if (sendto(socket->socket(), datagram.data(), int(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&server),
             serverLength) >= 0)
    return;
  const int error = WSAGetLastError();
  SessionLock lock(*this);
  log("sendPacket failed, fd=%llu, channel=%d, size=%zu, error=%d\n", (unsigned long long)socket->socket(),
      int(kTunnelChannel), datagram.size(), error);
  // A socket that an address change replaced meanwhile says nothing about the session.
  const std::shared_ptr<SessionSocket>& current = sockets_.v4 ? sockets_.v4 : sockets_.v6;
  if (current == socket && sessionId_ == sessionId && !destroyed_) processSessionTimeouted();
}

bool UdpClientSession::sendChannelData(const std::string& bytes, uint8_t channel) {
  SessionLock lock(*this);
  return encodeChannelPacket(bytes.data(), bytes.size(), channel);
}

bool UdpClientSession::encodeChannelPacket(const void* bytes, size_t length, uint8_t channel) {
  // Without a session id the server could not tell whose packet it is.
  if (sessionId_ == 0 || destroyed_) {
    log("encodeChannelPacket, session not connected, channelId=%d,size=%zu dropped\n", int(channel), length);
    return false;
  }
  std::string datagram = sealChannelDatagram(channel, sessionId_, bytes, length);
  if (datagram.empty()) return false;
  return sendDatagram(datagram, channel, true);
}

std::string UdpClientSession::sealChannelDatagram(uint8_t channel, uint64_t sessionId, const void* bytes,
                                                  size_t length) {
  std::lock_guard<std::mutex> sealLock(channelSealMutex_);
  if (!channelSealCipher_.valid()) return std::string();
  return sealClientChannelDatagram(channelSealCipher_, channel, sessionId, bytes, length);
}

void UdpClientSession::setRelSessionMgr() {
  SessionLock lock(*this);
  if (relSessionMgr_ || destroyed_) return;
  relSessionMgr_ = std::make_shared<RelSessionMgr>(sessionId_);
  // The manager belongs to this session and never outlives its use here.
  relSessionMgr_->setLogCallback([this](const std::string& line) { log("%s", line.c_str()); });
}

std::shared_ptr<RelSessionMgr> UdpClientSession::relSessionMgr() const {
  SessionLock lock(*this);
  return relSessionMgr_;
}

bool UdpClientSession::dataChannelActive() const {
  SessionLock lock(*this);
  return dataChannelActive_;
}

void UdpClientSession::driveReliableOutput() {
  std::shared_ptr<RelSessionMgr> manager;
  {
    SessionLock lock(*this);
    if (!dataChannelActive_ || destroyed_ || sessionId_ == 0) return;
    manager = relSessionMgr_;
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
