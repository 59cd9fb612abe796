// One enciphered conversation with one server over UDP. The session is a
// coordinator: it keeps the operations its owners call and the state of the
// conversation (session id, sequence numbers, connection tag, key exchange,
// timing), and hands the rest to its parts, each in a file of its own:
//   SessionKeys      the key pair, the session key and the channel ciphers
//   OutPacketStore   sent control packets until acknowledged, and resends
//   CallTable        calls waiting for answers, and fragment reassembly
//   ReceivedPackets  the received window and held-back acknowledgements
//   DataChannels     the channel receivers and the reliable-channel manager
//   FecChannel       the error-correcting channels
//   SocketSet        the sockets and the server's address
//
// An owner constructs a session, registers it with ResendPacketSessionMgr,
// starts it, calls through it, learns from its queue when the server ended
// it, and destroys it. Callbacks (RpcCallback, SessionCallBack) and the
// data-channel receivers (KivDataChannelBase::deliver) are always called
// after the session's lock has been released (SessionMutex), so they may
// call back into the session or wait for a thread that does.
//
// Lock order: the session's lock (SessionMutex, recursive) first; then a
// channel cipher's lock, the FEC lock, the reliable-channel manager's lock,
// the owner's queue, the resend manager's lock; the log lock last. Sealing
// and opening tunnel packets take only a channel cipher's lock.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kivnet/blocking_queue.h"
#include "kivnet/call_table.h"
#include "kivnet/callbacks.h"
#include "kivnet/control_bodies.h"
#include "kivnet/data_channels.h"
#include "kivnet/fec_channel.h"
#include "kivnet/key_exchange.h"
#include "kivnet/out_packet_store.h"
#include "kivnet/packet_header.h"
#include "kivnet/received_packets.h"
#include "kivnet/seq_counter.h"
#include "kivnet/session_callback.h"
#include "kivnet/session_config.h"
#include "kivnet/session_counters.h"
#include "kivnet/session_identity.h"
#include "kivnet/session_keys.h"
#include "kivnet/session_log.h"
#include "kivnet/session_mutex.h"
#include "kivnet/session_timing.h"
#include "kivnet/socket_set.h"

namespace kiv {

class RelSessionMgr;

namespace udpcomm {

class SessionSocket;

constexpr int kSessionStartTimeoutMs = 5000;
constexpr size_t kFragmentSize = 1300;
constexpr uint64_t kRttCapMs = 600;
// What sendChannelNetPacket answers, whatever became of the packet.
constexpr int kChannelNetPacketResult = 0x40000;
// The channel tunnel packets go out on.
constexpr uint8_t kTunnelChannel = 1;

class UdpClientSession : public std::enable_shared_from_this<UdpClientSession> {
 public:
  using LogCallback = std::function<void(const std::string&)>;
  using OwnerQueue = BlockingQueue<SessionNotify>;

  // `serverKey` is the server's 32-byte X25519 public key; `host` a dotted
  // IPv4 address (or a name that resolves).
  UdpClientSession(const std::string& serverKey, const std::string& host, uint16_t port,
                   const UdpSessionConfig& config);
  virtual ~UdpClientSession();
  UdpClientSession(const UdpClientSession&) = delete;
  UdpClientSession& operator=(const UdpClientSession&) = delete;

  // --- lifecycle ---

  // Key exchange, waiting up to 5000 ms for the server's answer. The session
  // must be registered with ResendPacketSessionMgr first (its readers are
  // started through it).
  bool start(OwnerQueue* ownerQueue);
  void asyncStartSession();
  // Tells the server that the session ends (once, never resent).
  void closeSession();
  // Stops the readers and closes the sockets, unregisters, and fails the calls
  // still waiting ("session closed"). Waits for the readers without holding
  // the lock; idempotent.
  void destroy();

  // --- calls ---

  // The reqId, or 0 when the session is not connected (the callback then has
  // failed with -1, "not connected").
  uint32_t asyncSendRpc(const std::string& method, const std::string& param, int timeoutMs,
                        std::shared_ptr<RpcCallback> callback);
  // The response, or KivException with the failure's code (-1 from the
  // session, 258 when the wait ran out first).
  std::string sendRpc(const std::string& method, const std::string& param, int timeoutMs);

  // --- data channels ---

  void setDataChannel(std::shared_ptr<KivDataChannelBase> channel);
  std::shared_ptr<KivDataChannelBase> channelAt(int channelId);
  // Sends one tunnel packet on channel 1; while the session is not connected
  // the packet is dropped. Always kChannelNetPacketResult.
  int sendChannelNetPacket(const std::string& packet);
  // The same for the packets the adapter had ready together: sealed on the
  // seal pool's cores at once, sent in their order (segmented where the
  // system offers it). Always kChannelNetPacketResult.
  int sendChannelNetPackets(const std::string* packets, size_t count);
  // Compresses, seals and sends `bytes` on `channel`; false when the session
  // is not connected or the send failed (which ends the session).
  bool sendChannelData(const std::string& bytes, uint8_t channel);
  // Gives the session its reliable-channel manager (channels 33 and 34); a
  // second call changes nothing.
  void setRelSessionMgr();
  std::shared_ptr<RelSessionMgr> relSessionMgr() const;
  bool dataChannelActive() const;

  // --- driven by ResendPacketSessionMgr ---

  void reSendOutPacktes(uint64_t nowMs, int budget);
  void checkCallTimeouts();
  // Retransmissions and window probes of the reliable channels; runs without
  // the session's lock (the manager's own lock guards its tables).
  void driveReliableOutput();

  // --- receive path (read threads) ---

  virtual void handleRcvedUdpPacket(uint8_t* data, size_t length, const SOCKADDR_IN& ipv4Source,
                                    const SOCKADDR_IN6& ipv6Source, bool isIPv4, SOCKET socket);
  // The datagrams the system joined into one receive, each `step` bytes (the
  // last possibly shorter) of `total`: their outer layers and data channels
  // are opened on the seal pool's cores at once, then they are handled in
  // their order, as handleRcvedUdpPacket handles one.
  virtual void handleRcvedUdpPackets(uint8_t* data, size_t total, size_t step, const SOCKADDR_IN& ipv4Source,
                                     const SOCKADDR_IN6& ipv6Source, bool isIPv4, SOCKET socket);
  virtual void serverTcpInput(const std::string& data);
  // A read thread holds the acknowledgements of what it handles on this
  // thread while more datagrams wait on its socket, and sends them together:
  // one packet of ranges instead of one per packet. holdAcks starts holding;
  // flushHeldAcks sends what is held once `socket` has nothing more queued
  // (or enough is held); sendHeldAcks sends it regardless.
  void holdAcks();
  void flushHeldAcks(SOCKET socket);
  void sendHeldAcks();

  // --- values ---

  std::string serverHostPort() const;
  uint32_t nextSeqId();
  const std::string& connUuid() const { return identity_.connUuid; }
  bool isConnected() const;
  uint64_t sessionId() const;
  bool isDestroyed() const;
  std::string serverKey() const;
  std::string clientPublicKey() const { return keys_.clientPublicKey(); }
  uint64_t rttEstimate() const;
  uint8_t networkType() const;
  SessionCounters counters() const;
  size_t storedPackets() const;
  size_t pendingCalls() const;
  size_t reassemblyEntries() const;

  void setAppName(const std::string& name);
  // From now on a session-failed notice for the live session does not end it:
  // it reaches the owner queue as a SessionNotify of kind kSessionFailNotice
  // (at most one a second), and the owner decides.
  void reportFailNotices();
  void setLogCallback(LogCallback callback);
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // --- sockets and address changes ---

  // The session's clock: milliseconds that only move forward.
  static uint64_t nowMs();
  static std::string makeConnUuid();
  // u32 length and the block under AES-256 keyed by the 32-byte secret.
  static size_t encryptInitBlock(std::string& out, const std::string& block, const std::string& sharedSecret,
                                 const std::string& ivText);

  bool sendPacket(const std::string& bytes, uint8_t channel, bool endSessionOnError);
  void resetNet(uint8_t networkType, bool reopen);

 private:
  struct SessionCounterSet {
    std::atomic<uint64_t> datagramsIn{0}, droppedNotOurs{0}, droppedTruncated{0}, droppedWrongKey{0},
        droppedDuplicate{0}, droppedForeignSource{0}, droppedMalformed{0}, droppedNoChannel{0},
        droppedChannelData{0}, foreignSourceSeen{0}, droppedFarAhead{0}, droppedAfterEnd{0}, sealedIn{0};
  };

  // Callbacks for after the lock (lock held to call).
  void defer(std::function<void()> completion) { mutex_.defer(std::move(completion)); }
  void failCalls(std::vector<std::shared_ptr<RpcCallback>> callbacks, const char* reason);
  void pushNotify(SessionNotify notify);
  void notifyServerMethod(const std::string& payload);
  void notifyClosed();

  // lifecycle (lock held)
  void sessionInitRsp(const UdpPacketHeader& header, const std::string& fields, SOCKET socket);
  void processServerEccPubkeyChange(const UdpPacketHeader& header, const uint8_t* body, size_t length);
  void processSessionFailNotice(const UdpPacketHeader& header, const uint8_t* body, size_t length);
  void processSessionFail(const UdpPacketHeader& header);
  void processSessionTimeouted();
  void processSessionClose(const UdpPacketHeader& header);
  // The session is over: wipes its keys (SessionKeys::wipe), or, while a
  // received packet is being handled, once its acknowledgement and the ones
  // held before it are out (lock held).
  void wipeKeys();
  void retireKeys();
  // A control packet sealed under the session key, stored and sent; its seqId (lock held).
  uint32_t saveSealedControl(uint8_t cmdType, const std::string& fields);

  // calls and acknowledgements (lock held)
  void buildSendRequest(const UdpPacketHeader& header, const std::string& body);
  void ackPacket(uint32_t seqId, uint64_t sessionId);
  void ackPacketRange2Server(const std::vector<AckRange>& ranges, uint64_t sessionId);

  // receive path
  void processPacket(const uint8_t* packet, size_t length, const SOCKADDR_IN& source, SOCKET socket);
  // Duplicates and packets too far ahead; false when the packet is dropped (lock held).
  bool admitted(const UdpPacketHeader& header, uint64_t liveSessionId, SOCKET socket);
  void dispatch(const UdpPacketHeader& header, const std::string& fields, const uint8_t* body, size_t bodyLength,
                SOCKET socket);
  void processRpcRsp(const UdpPacketHeader& header, const std::string& fields);
  void processRpcFailRsp(const std::string& fields);
  void processRpcNtf(const UdpPacketHeader& header, const std::string& fields);
  void processSessionFragData(const UdpPacketHeader& header, const std::string& fields);
  std::shared_ptr<RpcCallback> takeCall(uint32_t reqId, bool sampleRtt);

  // data channels
  // A data-channel datagram's payload, opened already (`tried`: the open was
  // attempted, `opened`: it succeeded into `data`) or not; routes it (lock held).
  void dataChannelInput(uint8_t channel, uint8_t* payload, size_t length, const SOCKADDR_IN& source, bool tried,
                        bool opened, std::string& data);
  // (lock held)
  void btpChannelInput(uint8_t channel, std::string data);
  void reliableMessageInput(std::string& data);
  void fecInput(uint8_t channel, const std::string& data);
  // Hands the packet to the channel's receiver once the lock is released.
  void deliverLater(uint8_t channel, std::string packet);
  bool encodeChannelPacket(const void* bytes, size_t length, uint8_t channel);
  // Sends sealed tunnel datagrams of the session sessionId in order, skipping empty ones;
  // takes the lock only to find the socket and to handle a failure (lock not held).
  void sendTunnelDatagrams(const std::string* datagrams, size_t count, uint64_t sessionId);

  // sockets (lock held)
  // Sends a datagram whose outer layer is already in place.
  bool sendDatagram(const std::string& datagram, uint8_t channel, bool endSessionOnError);
  void processSessionNatIpChanged(const UdpPacketHeader& header);

  // Declared first: every part below logs through it, and the lock runs
  // completions that log.
  SessionLog log_;               // its own lock
  mutable SessionMutex mutex_;   // the session's lock
  SessionIdentity identity_;     // fixed; appName guarded by mutex_
  SessionKeys keys_;             // guarded by mutex_ (its channel ciphers by their own locks)
  OutPacketStore store_;         // guarded by mutex_
  CallTable calls_;              // guarded by mutex_
  ReceivedPackets received_;     // guarded by mutex_
  DataChannels channels_;        // guarded by mutex_ (receiver bits atomic)
  FecChannel fec_;               // its own lock
  SocketSet sockets_;            // guarded by mutex_
  SessionTiming timing_;         // guarded by mutex_
  KeyExchange exchange_;         // guarded by mutex_
  uint64_t sessionId_ = 0;       // guarded by mutex_
  SeqIdCounter seq_;             // guarded by mutex_
  std::string connTag_;          // guarded by mutex_
  bool timedOut_ = false;        // guarded by mutex_
  bool destroyed_ = false;       // guarded by mutex_
  uint64_t establishedTime_ = 0;    // guarded by mutex_; s
  uint64_t lastAddressChange_ = 0;  // guarded by mutex_; s
  bool failNoticesToOwner_ = false;  // guarded by mutex_
  uint64_t lastFailNotice_ = 0;      // guarded by mutex_; s
  OwnerQueue* ownerQueue_ = nullptr;  // guarded by mutex_
  SessionCounterSet counters_;        // atomic
};

}  // namespace udpcomm
}  // namespace kiv
