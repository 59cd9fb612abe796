// The session's data channels on the sending side: the table of receivers,
// tunnel packets on channel 1, any bytes on any channel, the reliable-channel
// manager and the retransmissions it owes.
#include <winsock2.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <vector>

#include "kivnet/channel_frame.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/rel_session_mgr.h"
#include "kivnet/seal_pool.h"
#include "kivnet/session_socket.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr uint8_t kStreamControlChannel = 34;
constexpr uint8_t kReliableMessageChannel = 33;
// Tunnel packets a seal-pool worker takes at least: fewer are not worth waking it for.
constexpr size_t kSealChunk = 16;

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
  for (size_t i = 0; i < count; ++i)
    log("sendChannelNetPacket,channelId=%d,size=%d", int(kTunnelChannel), int(packets[i].size()));
  if (count == 0) return kChannelNetPacketResult;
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
  // session's other threads are not held up meanwhile. Each sending thread
  // keeps its datagram buffers from one batch to the next.
  thread_local std::vector<std::string> buffers;
  // The workers must see this thread's buffers, not their own thread_local ones.
  std::vector<std::string>& datagrams = buffers;
  if (datagrams.size() < count) datagrams.resize(count);
  // One tail length for the batch: its equal packets make equal datagrams, sent as one.
  const int tail = randomOuterTail();
  std::atomic<bool> ended{false};
  std::atomic<bool> failed{false};
  SealPool::shared().forEachChunk(count, kSealChunk, [&](size_t chunk, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      try {
        if (!keys_.sealChannelInto(chunk, kTunnelChannel, sessionId, packets[i].data(), packets[i].size(),
                                   datagrams[i], tail))
          ended = true;
      } catch (const std::exception&) {
        datagrams[i].clear();
        failed = true;
      }
    }
  });
  if (failed) log("sendChannelNetPacket, sealing failed, packets dropped,channelId=%d\n", int(kTunnelChannel));
  if (ended) {
    log("session ended, giveup ChannelPacket,channelId=%d\n", int(kTunnelChannel));
    return kChannelNetPacketResult;
  }
  sendTunnelDatagrams(datagrams.data(), count, sessionId);
  return kChannelNetPacketResult;
}

void UdpClientSession::sendTunnelDatagrams(const std::string* datagrams, size_t count, uint64_t sessionId) {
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
  thread_local std::vector<SessionSocket::Datagram> views;
  views.clear();
  for (size_t i = 0; i < count; ++i) {
    if (!datagrams[i].empty())
      views.push_back({reinterpret_cast<const uint8_t*>(datagrams[i].data()), datagrams[i].size()});
  }
  // The socket is safe to send on from any thread; the session's other threads go on meanwhile.
  const size_t sent =
      socket->sendDatagrams(views.data(), views.size(), reinterpret_cast<const sockaddr*>(&server), serverLength);
  if (sent == views.size()) return;
  const int error = WSAGetLastError();
  SessionLock lock(mutex_);
  log("sendPacket failed, fd=%llu, channel=%d, size=%zu, error=%d\n", (unsigned long long)socket->socket(),
      int(kTunnelChannel), views[sent].length, error);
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
