// The tunnel access server of the service peer: the login "qauth" against an
// AccountStore (0 accepted, 208 account not valid, 210 expired), pings, and
// the data channels in both directions. Tunnel packets that logged-in clients
// send on channel 1 reach a pluggable sink; packets the peer sends back take
// the path chosen with setDownlink: plain channel data, the envelope of
// channel 3, Reed-Solomon groups on channel 65 or 81, or the reliable message
// channel 33. The server side of the stream control channel 34 answers the
// client's close signals and can open streams and close them.
//
//   servicepeer::ServicePeer peer;
//   servicepeer::AccountStore store;       // users with tokens
//   servicepeer::TunnelAccessServer access(peer, store);
//   access.setSink(servicepeer::echoSink(access));
//   access.attach();
//   peer.start();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "servicepeer/account_store.h"

namespace servicepeer {

class ServicePeer;

// Receives every tunnel packet a logged-in client sends. Runs on the peer's
// service thread with no lock of the peer or the server held: it may send
// through the server, but a slow sink holds up the whole peer.
using TunnelSink = std::function<void(uint64_t sessionId, const std::string& packet)>;

enum class Downlink {
  Plain,     // channel 1
  Envelope,  // channel 3, inner channel 1
  Fec65,     // groups on channel 65
  Fec81,     // groups on channel 81
  Reliable,  // messages of the reliable channel 33
};

struct TunnelAccessOptions {
  // Period of the server's own work: reliable retransmissions, completion of
  // quiet FEC groups, forgetting sessions the peer no longer has.
  uint32_t tickMs = 10;
  // An open FEC group that got no packet for this long is completed.
  uint32_t fecFlushMs = 20;
  // Sent in every login answer.
  std::string ipCountry = "ZZ";
  // Seconds since 1970 for account expiry; the system clock by default.
  std::function<int64_t()> nowSeconds;
};

struct TunnelSessionStats {
  uint64_t sessionId = 0;
  int64_t uid = 0;
  int32_t loginRet = 0;
  bool loggedIn = false;
  uint64_t pings = 0;
  uint64_t packetsIn = 0;    // tunnel packets handed to the sink
  uint64_t packetsOut = 0;   // tunnel packets sent (before FEC or the reliable channel)
  uint64_t droppedIn = 0;    // channel packets with nowhere to go
  std::vector<uint8_t> lossReports;               // the client's FEC loss values, in order
  std::vector<uint32_t> streamsClosedByClient;    // ids of the client's close signals
  size_t reliableWaiting = 0;  // channel-33 segments the client has not acknowledged
  size_t controlWaiting = 0;   // channel-34 control segments the client has not acknowledged
  uint8_t fecDataShards = 0;   // group size of the next FEC group
  uint8_t fecParityShards = 0;
};

struct LoginRecord {
  uint64_t sessionId = 0;
  int64_t uid = 0;
  std::string token;
  int64_t seq = 0;
  int32_t ret = 0;
};

class TunnelAccessServer {
 public:
  // Peer and store must outlive the server.
  TunnelAccessServer(ServicePeer& peer, AccountStore& store, TunnelAccessOptions options = TunnelAccessOptions());
  ~TunnelAccessServer();  // detaches
  TunnelAccessServer(const TunnelAccessServer&) = delete;
  TunnelAccessServer& operator=(const TunnelAccessServer&) = delete;

  // Installs "qauth", ".ping" and the channel receiver on the peer and starts
  // the server's periodic work. The server must outlive the peer's use of
  // them (detach, or stop the peer, first).
  void attach();
  // Ends the periodic work; the installed handlers refuse from then on.
  void detach();

  void setSink(TunnelSink sink);
  void setDownlink(Downlink downlink);

  // One tunnel packet to a logged-in session, by the current downlink.
  bool sendTunnelPacket(uint64_t sessionId, const std::string& packet);
  // Several, in order, under one lock; how many were sent.
  size_t sendTunnelPackets(uint64_t sessionId, const std::vector<std::string>& packets);
  // The paths themselves; each false when the session is not logged in.
  bool sendPlain(uint64_t sessionId, uint8_t channel, const std::string& packet);
  bool sendEnveloped(uint64_t sessionId, uint8_t innerChannel, const std::string& packet);
  bool sendFec(uint64_t sessionId, uint8_t channel, const std::string& packet);
  bool sendReliable(uint64_t sessionId, const std::string& message);
  // A data segment of stream `streamId` on channel 34, which opens it.
  bool openStream(uint64_t sessionId, uint32_t streamId, const std::string& data);
  // A close signal for `streamId` on the stream control connection.
  bool sendStreamClose(uint64_t sessionId, uint32_t streamId);
  // Ends the session (its close is resent until acknowledged).
  bool closeSession(uint64_t sessionId);

  // Outgoing FEC shards for which `keep` answers false are lost on the way.
  void setFecShardFilter(std::function<bool(uint16_t group, uint16_t index)> keep);

  std::vector<TunnelSessionStats> sessions() const;
  std::optional<TunnelSessionStats> session(uint64_t sessionId) const;
  // The session of the latest accepted login; 0 when none is left.
  uint64_t latestLoggedInSession() const;
  std::vector<LoginRecord> logins() const;

 private:
  class Impl;
  // Shared with the handlers installed on the peer, which hold it only while
  // they run.
  std::shared_ptr<Impl> impl_;
};

// A sink that sends every packet straight back to its session.
TunnelSink echoSink(TunnelAccessServer& server);

}  // namespace servicepeer
