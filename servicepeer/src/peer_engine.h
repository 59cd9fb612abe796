// The peer's protocol state and logic, free of sockets: the service thread
// feeds it datagrams and time, and it hands back datagrams to send and calls
// to dispatch. The caller serialises all access. The outer layer and the
// data-channel ciphers of a batch run in chunks on the calling thread and the
// seal pool's idle workers at once; everything else runs on the calling thread.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fault_lane.h"
#include "kivnet/packet_header.h"
#include "kivnet/seal_pool.h"
#include "peer_session.h"
#include "server_key.h"
#include "source_rate_limit.h"
#include "servicepeer/call_handler.h"
#include "servicepeer/peer_counters.h"
#include "servicepeer/service_peer.h"

namespace servicepeer {

struct PendingCall {
  CallContext context;
  std::string param;
};

struct ChannelPacket {
  uint64_t sessionId;
  uint8_t channel;
  std::string packet;
};

// What running a handler gave.
struct CallOutcome {
  CallReply reply;
  bool unknownMethod = false;
  bool handlerError = false;
};

class PeerEngine {
 public:
  using Transmit = std::function<void(std::string datagram, const sockaddr_in& to)>;
  using Log = std::function<void(const std::string&)>;

  PeerEngine(const PeerOptions& options, ServerKey key, PeerCounters& counters, Transmit transmit, Log log,
             kiv::SealPool& pool);
  ~PeerEngine();

  // A batch of received datagrams, in order.
  void onDatagrams(const std::vector<Datagram>& batch, uint64_t nowMs);
  // Sends the acknowledgements gathered since the last flush.
  void flushAcks();
  // Resends, delayed answers, idle expiry; cheap when nothing is due.
  void tick(uint64_t nowMs);
  // The next time tick has something to do (at most one resend pass away).
  uint64_t nextWakeMs(uint64_t nowMs) const;

  std::vector<PendingCall> takeCalls() { return std::move(calls_); }
  std::vector<ChannelPacket> takeChannelPackets() { return std::move(channelPackets_); }
  void answer(const PendingCall& call, const CallOutcome& outcome, uint64_t nowMs);

  void setSilent(bool silent) { silent_ = silent; }
  void setNoAck(bool noAck) { noAck_ = noAck; }
  const ServerKey& currentKey() const { return keys_.back(); }
  void changeServerKey(ServerKey key) { keys_.push_back(std::move(key)); }

  std::vector<SessionInfo> sessions() const;
  uint64_t latestSessionId() const { return sessions_.count(latestSessionId_) ? latestSessionId_ : 0; }

  bool sendNotification(uint64_t sessionId, const std::string& method, const std::string& param, size_t slice,
                        uint64_t nowMs);
  bool closeSession(uint64_t sessionId, uint64_t nowMs);
  bool sendSessionFailed(uint64_t sessionId);
  bool sendAddressChange(uint64_t sessionId);
  bool sendChannelData(uint64_t sessionId, uint8_t channel, const std::string& packet);
  // Seals them all on the pool, sends them in order; how many were sent.
  size_t sendChannelData(uint64_t sessionId, uint8_t channel, const std::vector<std::string>& packets);

 private:
  using SessionPtr = std::unique_ptr<PeerSession>;

  // A received channel packet whose data-channel seal is opened with the
  // rest of its batch.
  struct PendingOpen {
    uint64_t sessionId;
    uint8_t channel;
    std::string payload;
  };

  // Runs work(chunk, i) for every i in [0, n), in chunks on this thread and
  // idle workers of the pool, and returns when all have run. `chunk` is below
  // SealPool::kMaxChunks and names the per-session cipher the item may use.
  // Packets a chunk of a batch holds at least: fewer are not worth waking a
  // worker for, and a lone packet is always done on the calling thread.
  static constexpr size_t kMinChunk = 32;
  template <class Work>
  void inChunks(size_t n, Work&& work) {
    pool_.forEachChunk(n, kMinChunk, [&work](size_t chunk, size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) work(chunk, i);
    });
  }
  void onOpenedDatagram(int outerResult, std::string& data, const sockaddr_in& from, uint64_t nowMs);
  void openPendingChannelPackets(uint64_t nowMs);
  void onControlPacket(const std::string& packet, const sockaddr_in& from, uint64_t nowMs);
  void onChannelPacket(uint8_t channel, std::string payload, const sockaddr_in& from, uint64_t nowMs);
  void onInit(const kiv::udpcomm::UdpPacketHeader& header, kiv::PackReader& reader, const sockaddr_in& from,
              uint64_t nowMs);
  void onSessionPacket(PeerSession& s, const kiv::udpcomm::UdpPacketHeader& header, const std::string& fields,
                       uint64_t nowMs);
  void onRequestFragment(PeerSession& s, const kiv::udpcomm::UdpPacketHeader& header, kiv::PackReader& reader,
                         uint64_t nowMs);
  void dispatchCall(PeerSession& s, uint32_t reqId, bool oneWay, const std::string& callBody);
  void onAck(PeerSession& s, kiv::PackReader& reader, uint64_t nowMs);

  PeerSession* find(uint64_t sessionId);
  uint64_t newSessionId();
  void queueAck(PeerSession& s, uint32_t seqId);
  void sendStored(PeerSession& s, std::vector<OutPacket> packets, uint64_t nowMs);
  void sendReply(uint64_t sessionId, uint32_t reqId, const CallReply& reply, uint64_t nowMs);
  void sendControl(const PeerSession& s, const std::string& packet);
  void sendControlTo(const sockaddr_in& to, const std::string& packet);
  void forget(uint64_t sessionId);
  // A client still using a session this peer does not hold (it restarted, or
  // forgot the session) is told at once that the session failed.
  void noticeUnknownSession(uint64_t sessionId, const sockaddr_in& from, uint64_t nowMs);
  void resendPass(uint64_t nowMs);
  void expireSessions(uint64_t nowMs);
  void log(const std::string& line) const;

  PeerOptions options_;
  std::vector<ServerKey> keys_;  // the last is current; earlier ones get a key change
  PeerCounters& counters_;
  Transmit transmit_;
  Log log_;
  std::mt19937_64 rng_;
  bool silent_ = false;
  bool noAck_ = false;

  std::map<uint64_t, SessionPtr> sessions_;
  std::map<std::pair<std::string, uint32_t>, uint64_t> byInit_;  // (client key, init seqId)
  uint64_t latestSessionId_ = 0;
  std::vector<uint64_t> sessionsWithAcks_;
  std::vector<PendingOpen> pendingOpens_;
  SourceRateLimit unknownSessionNotices_;
  kiv::SealPool& pool_;
  // Numbers the notices, which belong to no session.
  uint32_t noticeSeq_ = 1;

  struct DelayedReply {
    uint64_t sessionId;
    uint32_t reqId;
    CallReply reply;
  };
  std::multimap<uint64_t, DelayedReply> delayed_;
  uint64_t lastPassMs_ = 0;

  std::vector<PendingCall> calls_;
  std::vector<ChannelPacket> channelPackets_;
};

}  // namespace servicepeer
