// The service side of the UDP session protocol, for tests, benchmarks and
// the demo: key exchange, acknowledgements, reassembly, resends and a table of
// session method handlers, with seeded fault injection.
//
//   servicepeer::ServicePeer peer;
//   peer.registerHandler("echo", [](const CallContext&, const std::string& p) {
//     return CallReply::response(p);
//   });
//   peer.start();                      // 127.0.0.1, ephemeral port
//   ... point the client at 127.0.0.1:peer.port() and peer.publicKey() ...
//   peer.stop();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "servicepeer/call_handler.h"
#include "servicepeer/fault_config.h"
#include "servicepeer/peer_counters.h"

namespace servicepeer {

struct PeerOptions {
  std::string address = "127.0.0.1";  // dotted IPv4 to bind
  uint16_t port = 0;                   // 0: an ephemeral port
  // 32 raw bytes of the X25519 secret key; empty: the repository's test key.
  std::string secretKey;
  // A session that has received nothing for this long is forgotten (clients
  // never close their sessions).
  uint32_t idleExpiryMs = 180000;
  // Seeds the session ids and the peer's own sequence numbers.
  uint64_t seed = 1;
  // Bytes of unacknowledged packets per session before further packets wait
  // for acknowledgements (the client's own cap).
  size_t inFlightCap = 524288;
  // Threads that open and seal the data-channel datagrams of a batch beside
  // the thread that handles it. kFromMachine: the process's shared pool, one
  // per core up to the pool's cap (none on a single core); another number: a
  // pool of this peer's own with that many; 0: every datagram on that thread.
  static constexpr unsigned kFromMachine = ~0u;
  unsigned sealWorkers = kFromMachine;
  // Error and event lines; none by default (the counters still tell).
  // Called on the service thread under the peer's lock: it must not call
  // back into the peer.
  std::function<void(const std::string&)> log;
};

struct SessionInfo {
  uint64_t sessionId = 0;
  std::string clientPublicKey;  // 32 bytes
  uint32_t initSeqId = 0;
  std::string clientAddress;    // "a.b.c.d:port"
  std::string deviceKey;
  std::string appName;
  size_t unacknowledged = 0;    // packets waiting for the client's ack
};

class ServicePeer {
 public:
  explicit ServicePeer(PeerOptions options = PeerOptions());
  ~ServicePeer();  // stops
  ServicePeer(const ServicePeer&) = delete;
  ServicePeer& operator=(const ServicePeer&) = delete;

  // Binds and starts the service thread. Throws std::system_error when the
  // address cannot be bound, std::invalid_argument for a bad address or key.
  void start();
  // Joins the thread and closes the socket; sessions are forgotten. Safe to
  // call twice.
  void stop();
  bool running() const;

  uint16_t port() const;               // the bound port (valid after start)
  std::string address() const;         // the bound address
  std::string publicKey() const;       // 32 raw bytes of the current key
  std::string publicKeyBase64() const;

  // Session method handlers. "proxy", "qauth" and ".ping" are built in;
  // registering one of these names replaces the built-in. A request for a
  // name without handler gets a failure answer.
  void registerHandler(const std::string& method, CallHandler handler);
  void removeHandler(const std::string& method);
  // Service methods behind "proxy"'s envelope; an unknown one answers
  // ret kRetUnknownServiceMethod.
  void registerServiceMethod(const std::string& method, ServiceMethod handler);
  // The ret that "qauth" answers; by default every login is accepted (0).
  void setLoginCheck(LoginCheck check);
  void setChannelReceiver(ChannelReceiver receiver);

  // Faults can change while the peer runs; the seed restarts the draws.
  void setFaults(const FaultConfig& faults);
  void setSilent(bool silent);
  void setNoAck(bool noAck);

  PeerCounters counters() const;
  void resetCounters();
  // Waits until `done` holds: asked at once and again after each pass of the
  // service thread that received, sent or answered anything (or a request
  // below sent something). False when `timeoutMs` ran out first. `done`
  // runs on the caller's thread with none of the peer's locks held.
  bool waitUntil(const std::function<bool()>& done, int timeoutMs) const;
  std::vector<SessionInfo> sessions() const;
  // 0 when no session exists.
  uint64_t latestSessionId() const;

  // Messages to a client, on request of a test. Each returns false when the
  // session does not exist.
  // Notification (5, or 9/10 when longer than fragmentSlice, 0 = 1300).
  bool sendNotification(uint64_t sessionId, const std::string& method, const std::string& param,
                        size_t fragmentSlice = 0);
  // Close (19), resent until acknowledged; the session is then forgotten.
  bool closeSession(uint64_t sessionId);
  // "Session failed" (2), sent once; the session is forgotten at once.
  bool sendSessionFailed(uint64_t sessionId);
  // "Saw a new address" (14); the client answers with its own 14.
  bool sendAddressChange(uint64_t sessionId);
  // Data-channel packet to a client (compressed and sealed here).
  bool sendChannelData(uint64_t sessionId, uint8_t channel, const std::string& packet);
  // Several, in order, handed to the system together; how many were sealed and queued.
  size_t sendChannelData(uint64_t sessionId, uint8_t channel, const std::vector<std::string>& packets);
  // Takes a new key pair (32 raw secret bytes; empty: a random one). Inits
  // still made for an earlier key are answered with a key change (3) naming
  // the new key; live sessions are not touched.
  void changeServerKey(const std::string& newSecretKey = std::string());

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace servicepeer
