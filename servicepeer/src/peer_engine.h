// The peer's protocol state and logic, free of sockets: the service feeds it
// batches of datagrams (their outer layer and data-channel packets already
// opened by the inbound lane's workers) and time, and it hands back datagrams
// to send and calls to dispatch. The caller serialises all access. The
// data-channel keys of its sessions are published in a ChannelKeyTable for
// the lanes' workers, which seal and open without the caller's lock.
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

#include "channel_key_table.h"
#include "fault_lane.h"
#include "inbound_job.h"
#include "kivnet/packet_header.h"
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

// Where a session's data-channel packets go.
struct ChannelRoute {
  std::shared_ptr<ChannelKeys> keys;
  sockaddr_in address{};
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

  // The engine fills `keys` with its sessions' keys and empties it when it goes.
  PeerEngine(const PeerOptions& options, ServerKey key, PeerCounters& counters, Transmit transmit, Log log,
             ChannelKeyTable& keys);
  ~PeerEngine();

  // A batch of received datagrams, opened, in order. Marks the data-channel
  // packets to deliver (ReceivedItem::deliver).
  void onReceived(InboundJob& batch, uint64_t nowMs);
  // Sends the acknowledgements gathered since the last flush.
  void flushAcks();
  // Resends, delayed answers, idle expiry; cheap when nothing is due. True
  // when it changed anything a caller can see (sent, gave up, forgot).
  bool tick(uint64_t nowMs);
  // The next time tick has something to do (at most one resend pass away).
  uint64_t nextWakeMs(uint64_t nowMs) const;

  std::vector<PendingCall> takeCalls() { return std::move(calls_); }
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
  // False when the session does not exist, the channel is 0 or the peer is silent.
  bool channelRoute(uint64_t sessionId, uint8_t channel, ChannelRoute& route);

 private:
  using SessionPtr = std::unique_ptr<PeerSession>;

  void onReceivedItem(ReceivedItem& item, uint64_t nowMs);
  void onControlPacket(const std::string& packet, const sockaddr_in& from, uint64_t nowMs);
  void onChannelItem(ReceivedItem& item, uint64_t nowMs);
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
  // Each true when it changed anything.
  bool resendPass(uint64_t nowMs);
  bool expireSessions(uint64_t nowMs);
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
  SourceRateLimit unknownSessionNotices_;
  ChannelKeyTable& channelKeys_;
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
};

}  // namespace servicepeer
