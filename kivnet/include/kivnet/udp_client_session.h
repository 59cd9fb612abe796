// One enciphered conversation with one server over UDP: the X25519 key
// exchange, calls with their fragments, acknowledgements and resends, the
// receive path and its control handlers, the data channels that carry the
// tunnel's packets, and the session's socket.
//
// An owner constructs a session, registers it with ResendPacketSessionMgr,
// starts it, calls through it, learns from its queue when the server ended
// it, and destroys it. Callbacks (RpcCallback, SessionCallBack) and the
// data-channel receivers (KivDataChannelBase::deliver) are always called
// after the session's lock has been released, so they may call back into the
// session or wait for a thread that does.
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

#include "kivnet/aes_cbc.h"
#include "kivnet/blocking_queue.h"
#include "kivnet/callbacks.h"
#include "kivnet/control_bodies.h"
#include "kivnet/fec_adaptive_connection.h"
#include "kivnet/fragment_reassembly.h"
#include "kivnet/out_packet.h"
#include "kivnet/packet_header.h"
#include "kivnet/received_seq_window.h"
#include "kivnet/seq_counter.h"
#include "kivnet/session_callback.h"
#include "kivnet/session_config.h"
#include "kivnet/session_counters.h"

namespace kiv {

class RelSessionMgr;

namespace udpcomm {

class SessionSocket;

constexpr int kSessionStartTimeoutMs = 5000;
constexpr size_t kFragmentSize = 1300;
constexpr int kBytesInFlightCap = 524288;
constexpr uint64_t kRttCapMs = 600;
constexpr int kChannelCount = 256;
// What sendChannelNetPacket answers, whatever became of the packet.
constexpr int kChannelNetPacketResult = 0x40000;
// The channel tunnel packets go out on.
constexpr uint8_t kTunnelChannel = 1;
// A network type that the dead test never ends.
constexpr uint8_t kNetworkTypeNeverDead = 255;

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
  const std::string& connUuid() const { return connUuid_; }
  bool isConnected() const;
  uint64_t sessionId() const;
  bool isDestroyed() const;
  std::string serverKey() const;
  std::string clientPublicKey() const { return clientPublicKey_; }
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
  // The session mutex, with the completions collected while it was held run
  // once the outermost holder has released it.
  class SessionLock {
   public:
    explicit SessionLock(const UdpClientSession& session);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

   private:
    UdpClientSession& session_;
  };
  friend class SessionLock;

  struct Sockets {
    std::shared_ptr<SessionSocket> v4;
    std::shared_ptr<SessionSocket> v6;
  };

  // Completions and log lines for after the lock (lock held to call).
  void defer(std::function<void()> completion);
  void failCall(const std::shared_ptr<RpcCallback>& callback, int code, const char* reason);
  void runCompletions(std::vector<std::function<void()>>& completions);

  // lifecycle (lock held)
  void sessionInitRsp(const UdpPacketHeader& header, const std::string& fields, SOCKET socket);
  void processServerEccPubkeyChange(const UdpPacketHeader& header, const uint8_t* body, size_t length);
  void processSessionFailNotice(const UdpPacketHeader& header, const uint8_t* body, size_t length);
  void processSessionFail(const UdpPacketHeader& header);
  void processSessionTimeouted();
  void processSessionClose(const UdpPacketHeader& header);
  void failAllCalls(const char* reason);
  void pushNotify(SessionNotify notify);
  // The session is over: its key leaves every thread's cipher cache and its
  // own ciphers, and its key texts are wiped (lock held). Nothing can be
  // sealed or opened under it afterwards.
  void wipeKeys();
  // wipeKeys, or, while a received packet is being handled, once its
  // acknowledgement and the ones held before it are out (lock held).
  void retireKeys();
  bool keysWiped() const { return sessionKey_.empty(); }

  // calls and the out-packet store (lock held)
  void buildSendRequest(const UdpPacketHeader& header, const std::string& body);
  void saveOutPacket(SUdpOutMsgData record);
  void saveOutPacketArray(uint32_t reqId, std::vector<SUdpOutMsgData>& records);
  void eraseRequestPackets(uint32_t id);
  void removeStored(std::map<uint32_t, SUdpOutMsgData>::iterator it);
  void clearStore();
  // Accounts a held-back packet as sent (before its send count moves).
  void markSent(SUdpOutMsgData& record);
  void releaseHeldPackets(uint64_t now);
  void ackPacket(uint32_t seqId, uint64_t sessionId);
  void ackPacketRange2Server(const std::vector<AckRange>& ranges, uint64_t sessionId);
  void processRpcAck(const UdpPacketHeader& header, const std::string& fields);
  SUdpOutMsgData makeRecord(uint32_t seqId, uint32_t reqId, std::string packet, bool fragment) const;

  // receive path
  void processPacket(const uint8_t* packet, size_t length, const SOCKADDR_IN& source, SOCKET socket);
  void dispatch(const UdpPacketHeader& header, const std::string& fields, const uint8_t* body, size_t bodyLength,
                SOCKET socket);
  void processRpcRsp(const UdpPacketHeader& header, const std::string& fields);
  void processRpcFailRsp(const std::string& fields);
  void processRpcNtf(const UdpPacketHeader& header, const std::string& fields);
  void processSessionFragData(const UdpPacketHeader& header, const std::string& fields);
  std::shared_ptr<RpcCallback> takeCall(uint32_t reqId, bool sampleRtt);
  // Remembers a handled control packet (lock held).
  void recordReceived(uint32_t seqId);

  // data channels
  void dataChannelInput(uint8_t channel, uint8_t* payload, size_t length, const SOCKADDR_IN& source);
  // (lock held)
  void btpChannelInput(uint8_t channel, std::string data);
  void reliableMessageInput(std::string& data);
  void fecInput(uint8_t channel, const std::string& data);
  // Hands the packet to the channel's receiver once the lock is released.
  void deliverLater(uint8_t channel, std::string packet);
  bool encodeChannelPacket(const void* bytes, size_t length, uint8_t channel);
  // Empty once the session's key has been wiped.
  std::string sealChannelDatagram(uint8_t channel, uint64_t sessionId, const void* bytes, size_t length);
  // False once the session's key has been wiped (lock not needed).
  bool openChannelPayload(uint8_t* payload, size_t length, std::string& data);
  // Sends a sealed tunnel datagram of the session sessionId; takes the lock only to find
  // the socket and to handle a failure (lock not held).
  void sendTunnelDatagram(const std::string& datagram, uint64_t sessionId);
  bool fromServer(const SOCKADDR_IN& source) const;

  // sockets (lock held)
  // Sends a datagram whose outer layer is already in place.
  bool sendDatagram(const std::string& datagram, uint8_t channel, bool endSessionOnError);
  Sockets openSockets();
  void installSockets(Sockets sockets, std::vector<std::shared_ptr<SessionSocket>>& previous);
  void startReadLoops();
  void retireSockets(std::vector<std::shared_ptr<SessionSocket>>& sockets);
  void processSessionNatIpChanged(const UdpPacketHeader& header);
  void applyTimingDefaults();

  HANDLE mutex_;
  mutable int lockDepth_ = 0;
  mutable std::vector<std::function<void()>> completions_;

  // keys and identity
  std::string serverKey_;
  std::string clientSecretKey_;
  std::string clientPublicKey_;
  std::string sessionKey_;
  std::string connUuid_;
  std::string connTag_;
  std::string deviceKey_;
  std::string appName_;

  // server
  std::string host_;
  uint16_t port_;
  std::string serverAddress_;  // raw socket address the datagrams go to

  // state
  uint64_t sessionId_ = 0;
  SeqIdCounter seq_;
  uint8_t networkType_;
  uint8_t mode_;
  uint64_t rttEstimate_ = 200;
  uint64_t minResendInterval_ = 150;
  bool startInProgress_ = false;
  bool timedOut_ = false;
  bool destroyed_ = false;
  uint32_t initSeqId_ = 0;
  uint64_t startTime_ = 0;        // ms
  uint64_t establishedTime_ = 0;  // s
  uint64_t lastAddressChange_ = 0;  // s
  bool failNoticesToOwner_ = false;
  uint64_t lastFailNotice_ = 0;  // s
  std::shared_ptr<SessionCallBack> startCallback_;
  OwnerQueue* ownerQueue_ = nullptr;
  std::mutex logMutex_;
  LogCallback logCallback_;
  std::atomic<bool> logging_{false};

  // calls and the out-packet store
  std::map<uint32_t, std::shared_ptr<RpcMsgCallNode>> calls_;
  std::map<uint32_t, SUdpOutMsgData> outWaitAckMap_;
  std::map<uint32_t, std::set<uint32_t>> fragments_;
  std::set<uint32_t> heldBack_;
  int bytesInFlight_ = 0;
  int bytesSent_ = 0;

  // receive side
  struct HeldAck {
    uint32_t seqId;
    uint64_t sessionId;
  };
  std::vector<HeldAck> heldAcks_;
  ReceivedSeqWindow received_;
  bool farAheadBurst_ = false;  // packets too far ahead refused since the last one taken
  bool handlingPacket_ = false;  // a received control packet is being dispatched
  bool wipeAfterPacket_ = false;  // its handler ended the session
  FragmentReassembly reassembly_;
  std::vector<std::shared_ptr<KivDataChannelBase>> channels_;
  // One bit per channel that ever had a receiver, readable without the lock: a datagram
  // for any other channel is dropped before it is opened.
  std::atomic<uint32_t> receiverBits_[kChannelCount / 32] = {};

  // data channels: the session key prepared once, for each direction. Each
  // cipher has a lock of its own, always taken last, so that tunnel packets
  // can be sealed without the session's lock.
  std::mutex channelSealMutex_;
  AesCbcCipher channelSealCipher_;
  std::mutex channelOpenMutex_;
  AesCbcCipher channelOpenCipher_;
  bool dataChannelActive_ = false;
  std::shared_ptr<RelSessionMgr> relSessionMgr_;
  // Guards fec_ (taken inside the session's lock).
  HANDLE fecMutex_;
  btp::FecAdaptiveConnection fec_;

  // sockets
  Sockets sockets_;
  std::vector<std::shared_ptr<SessionSocket>> retiredSockets_;
  bool ipv6Allowed_ = true;

  struct SessionCounterSet {
    std::atomic<uint64_t> datagramsIn{0}, droppedNotOurs{0}, droppedTruncated{0}, droppedWrongKey{0},
        droppedDuplicate{0}, droppedForeignSource{0}, droppedMalformed{0}, droppedNoChannel{0},
        droppedChannelData{0}, foreignSourceSeen{0}, droppedFarAhead{0}, droppedAfterEnd{0}, sealedIn{0};
  };
  SessionCounterSet counters_;
};

}  // namespace udpcomm
}  // namespace kiv
