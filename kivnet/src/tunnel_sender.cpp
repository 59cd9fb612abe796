#include "kivnet/tunnel_sender.h"

#include <winsock2.h>

#include <exception>
#include <memory>
#include <vector>

#include "kivnet/outer_layer.h"
#include "kivnet/session_socket.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

// One adapter read's packets: sealed on any core, sent in the lane's order.
class TunnelSender::Batch : public OrderedLane::Job {
 public:
  explicit Batch(TunnelSender& sender) : sender_(sender) {}

  // Copies the packets in, or takes them when `taken` is given (the same packets); room for
  // far more packets than the flow's recent `need` goes.
  void fill(const std::string* packets, std::string* taken, size_t count, uint64_t sessionId, const LaneNeed& need) {
    const size_t keep = count > need.items ? count : need.items;
    need.cutItems(packets_, keep);
    need.cutItems(datagrams_, keep);
    if (packets_.size() < count) packets_.resize(count);
    if (datagrams_.size() < count) datagrams_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      if (taken == nullptr) {
        packets_[i].assign(packets[i]);
      } else {
        // The caller gets this batch's old buffer back, with its room, for its next read.
        packets_[i].swap(taken[i]);
        taken[i].clear();
      }
    }
    count_ = count;
    sessionId_ = sessionId;
    // One tail length for the batch: its equal packets make equal datagrams, sent as one.
    tail_ = randomOuterTail();
    ended_ = failed_ = false;
  }

  void run(size_t slot) override {
    try {
      if (!sender_.context_.keys.sealChannelInto(slot, kTunnelChannel, sessionId_, packets_.data(), count_,
                                                 datagrams_.data(), tail_))
        ended_ = true;
    } catch (const std::exception&) {
      for (size_t i = 0; i < count_; ++i) datagrams_[i].clear();
      failed_ = true;
    }
  }

  void finish() override {
    SessionLog& log = sender_.context_.log;
    if (failed_) log.log("sendChannelNetPacket, sealing failed, packets dropped,channelId=%d\n", int(kTunnelChannel));
    if (ended_) {
      log.log("session ended, giveup ChannelPacket,channelId=%d\n", int(kTunnelChannel));
      return;
    }
    sender_.sendSealed(datagrams_.data(), count_, sessionId_);
  }

 private:
  TunnelSender& sender_;
  // The packets are copied or taken in: the adapter's reader reuses its buffers at once.
  std::vector<std::string> packets_;
  std::vector<std::string> datagrams_;
  size_t count_ = 0;
  uint64_t sessionId_ = 0;
  int tail_ = 0;
  bool ended_ = false;   // the session's key was wiped
  bool failed_ = false;  // the packets could not be sealed
};

TunnelSender::TunnelSender(SessionContext& context, DataChannels& channels, SealPool& pool)
    : context_(context), channels_(channels), lane_(pool), idle_([this] { return lane_.lookForQuiet(); }) {}

void TunnelSender::sendPackets(const std::string* packets, size_t count) { submitPackets(packets, nullptr, count); }

void TunnelSender::handOverPackets(std::string* packets, size_t count) { submitPackets(packets, packets, count); }

void TunnelSender::submitPackets(const std::string* packets, std::string* taken, size_t count) {
  SessionLog& log = context_.log;
  for (size_t i = 0; i < count; ++i)
    log.log("sendChannelNetPacket,channelId=%d,size=%d", int(kTunnelChannel), int(packets[i].size()));
  if (count == 0) return;
  uint64_t sessionId;
  {
    SessionLock lock(context_.mutex);
    if (context_.sessionId == 0 || context_.destroyed) {
      log.log("session not connected yet, giveup ChannelPacket,channelId=%d\n", int(kTunnelChannel));
      return;
    }
    channels_.markActive();
    sessionId = context_.sessionId;
  }
  LaneNeed need;
  std::unique_ptr<OrderedLane::Job> job = lane_.takeSpare(&need);
  if (!job) job = std::make_unique<Batch>(*this);
  static_cast<Batch&>(*job).fill(packets, taken, count, sessionId, need);
  lane_.submit(std::move(job), !OrderedLane::worthHandingOff(count), LaneNeed{count, 0});
}

void TunnelSender::sendSealed(const std::string* datagrams, size_t count, uint64_t sessionId) {
  SessionLog& log = context_.log;
  std::shared_ptr<SessionSocket> socket;
  SOCKADDR_STORAGE server{};
  int serverLength = 0;
  {
    SessionLock lock(context_.mutex);
    if (context_.sessionId != sessionId || context_.destroyed) {
      log.log("session ended, giveup ChannelPacket,channelId=%d\n", int(kTunnelChannel));
      return;
    }
    if (!context_.sockets.sendTarget(socket, server, serverLength)) {
      context_.followLocalAddressSoon();
      return;
    }
  }
  // The socket is safe to send on from any thread; the session's other threads go on meanwhile.
  size_t failedSize = 0;
  if (socket->sendAll(datagrams, count, reinterpret_cast<const sockaddr*>(&server), serverLength, &failedSize)) return;
  const int error = WSAGetLastError();
  SessionLock lock(context_.mutex);
  log.logSendFailure(context_.nowMs(), "sendPacket failed, fd=%llu, channel=%d, size=%zu, error=%d\n",
                     (unsigned long long)socket->socket(), int(kTunnelChannel), failedSize, error);
  // A socket that an address change replaced meanwhile says nothing about the session.
  if (context_.sockets.isCurrent(socket) && context_.sessionId == sessionId && !context_.destroyed)
    context_.sendFailed(error);
}

bool TunnelSender::sendChannelData(const void* bytes, size_t length, uint8_t channel) {
  SessionLog& log = context_.log;
  // Without a session id the server could not tell whose packet it is.
  if (context_.sessionId == 0 || context_.destroyed) {
    log.log("encodeChannelPacket, session not connected, channelId=%d,size=%zu dropped\n", int(channel), length);
    return false;
  }
  std::string datagram = context_.keys.sealChannel(channel, context_.sessionId, bytes, length);
  if (datagram.empty()) return false;
  if (context_.sockets.empty()) {
    context_.followLocalAddressSoon();
    return false;
  }
  if (context_.sockets.send(datagram, channel, log, context_.nowMs())) return true;
  context_.sendFailed(WSAGetLastError());
  return false;
}

}  // namespace udpcomm
}  // namespace kiv
