// The session's data channels on the sending side: the table of receivers,
// tunnel packets on channel 1, any bytes on any channel, the reliable-channel
// manager and the retransmissions it owes.
#include <winsock2.h>

#include "kivnet/channel_frame.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/rel_session_mgr.h"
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
  for (int id : kReceiverChannels) channels_[size_t(id)] = channel;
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
  SessionLock lock(*this);
  if (sessionId_ != sessionId || destroyed_) {
    log("session ended, giveup ChannelPacket,channelId=%d\n", int(kTunnelChannel));
    return kChannelNetPacketResult;
  }
  sendDatagram(datagram, kTunnelChannel, true);
  return kChannelNetPacketResult;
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
  return sendDatagram(sealChannelDatagram(channel, sessionId_, bytes, length), channel, true);
}

std::string UdpClientSession::sealChannelDatagram(uint8_t channel, uint64_t sessionId, const void* bytes,
                                                  size_t length) {
  std::lock_guard<std::mutex> sealLock(channelSealMutex_);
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
