// One enciphered conversation with one server over UDP. The session is a
// coordinator: it keeps the operations its owners call, the values its data
// path reads (session id, keys, sockets, timing), and forwards the control
// side to its parts, each a class in a file of its own:
//   SessionContext   what the control parts share: the values above, the
//                    sequence numbers, the connection tag, the clock, the
//                    send of control packets
//   SessionLifecycle the key exchange and every way the session ends
//   SessionCalls     calls, their time-outs, the out-packet store, resends
//   SessionAcks      acknowledgements sent, the received window
//   HeldAcks         acknowledgements a read thread holds back and sends together
//   SessionReceive   control packets received and their handlers
//   SessionNotices   what reaches the owner's queue; the check of the
//                    server's session-failed notices
//   SessionKeys      the key pair, the session key and the channel ciphers
//   DataChannels     the channel receivers and the reliable-channel manager
//   FecChannel       the error-correcting channels
//   SocketSet        the sockets and the server's address
//   ChannelRouter    received data-channel packets, by channel; the reliable
//                    channels' own output
//   TunnelSender     tunnel packets and channel data sent, batches in order
//   DatagramInput    received datagrams opened, batches handled in order
// The parts have no lock of their own: the session's lock guards them all
// (the data path's batch lanes have a leaf lock each).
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
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kivnet/blocking_queue.h"
#include "kivnet/callbacks.h"
#include "kivnet/channel_router.h"
#include "kivnet/control_bodies.h"
#include "kivnet/data_channels.h"
#include "kivnet/datagram_input.h"
#include "kivnet/fec_channel.h"
#include "kivnet/held_acks.h"
#include "kivnet/packet_header.h"
#include "kivnet/session_acks.h"
#include "kivnet/session_callback.h"
#include "kivnet/session_calls.h"
#include "kivnet/session_config.h"
#include "kivnet/session_context.h"
#include "kivnet/session_counter_set.h"
#include "kivnet/session_counters.h"
#include "kivnet/session_identity.h"
#include "kivnet/session_keys.h"
#include "kivnet/session_lifecycle.h"
#include "kivnet/session_log.h"
#include "kivnet/session_mutex.h"
#include "kivnet/session_notices.h"
#include "kivnet/session_receive.h"
#include "kivnet/session_snapshot.h"
#include "kivnet/session_timing.h"
#include "kivnet/socket_set.h"
#include "kivnet/tunnel_sender.h"

namespace kiv {

class RelSessionMgr;

namespace udpcomm {

class SessionSocket;

// What sendChannelNetPacket answers, whatever became of the packet.
constexpr int kChannelNetPacketResult = 0x40000;
// The channel tunnel packets go out on.
constexpr uint8_t kTunnelChannel = 1;

class UdpClientSession : public std::enable_shared_from_this<UdpClientSession> {
 public:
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
  // The same, taking the packets' bytes: each string is left empty.
  int handOverChannelNetPackets(std::string* packets, size_t count);
  // Compresses, seals and sends `bytes` on `channel`; false when the session
  // is not connected or the send failed (handled as SessionContext::sendFailed says).
  bool sendChannelData(const std::string& bytes, uint8_t channel);
  // Gives the session its reliable-channel manager (channels 33 and 34); a
  // second call changes nothing.
  void setRelSessionMgr();

  // --- driven by ResendPacketSessionMgr ---

  // One resend pass: the reliable channels' output first (ChannelRouter), the
  // check of a session-failed notice (SessionNotices), then the stored
  // control packets. It never waits on the data path's locks.
  void reSendOutPacktes(uint64_t nowMs, int budget);
  void checkCallTimeouts();

  // --- receive path (read threads) ---

  virtual void handleRcvedUdpPacket(uint8_t* data, size_t length, const SOCKADDR_IN& ipv4Source,
                                    const SOCKADDR_IN6& ipv6Source, bool isIPv4, SOCKET socket);
  // The datagrams the system joined into one receive, each `step` bytes (the
  // last possibly shorter) of `total`: their outer layers and data channels
  // are opened on the seal pool's cores at once, then they are handled in
  // their order, as handleRcvedUdpPacket handles one.
  virtual void handleRcvedUdpPackets(uint8_t* data, size_t total, size_t step, const SOCKADDR_IN& ipv4Source,
                                     const SOCKADDR_IN6& ipv6Source, bool isIPv4, SOCKET socket);
  // The datagrams of receives made back to back may wait to be handled as
  // one batch: a read thread calls this before it waits for more, when it
  // cuts a read round short with datagrams still waiting (`socketHoldsMore`),
  // and when it stops reading.
  void receivesEnd(bool socketHoldsMore);
  virtual void serverTcpInput(const std::string& data);
  // What a read thread does with the acknowledgements of what it hands over
  // (see HeldAcks); valid while the session lives.
  HeldAcks heldAcks() { return HeldAcks(context_, acks_); }

  // --- values ---

  std::string serverHostPort() const;
  uint32_t nextSeqId();
  const std::string& connUuid() const { return identity_.connUuid; }
  // The session's clock (UdpSessionConfig::clock): milliseconds that only move forward.
  uint64_t nowMs() const { return context_.nowMs(); }
  // What the owner's watch and tests read, under one hold of the lock.
  SessionSnapshot snapshot() const;

  void setAppName(const std::string& name);
  // The checks of session-failed notices are counted in `counters` from now
  // on (an owner's, shared by its sessions) instead of the session's own.
  void countFailNoticesIn(std::shared_ptr<FailNoticeCounters> counters);
  // A line of the session's log: formatted into 1024 bytes at most and passed
  // to the log callback, when one is set.
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Where the session's lines go (SessionLog::setCallback).
  SessionLog& logger() { return log_; }

  // --- address changes ---

  void resetNet(uint8_t networkType, bool reopen);
  // Looks where the system would send to the server from now (on every change of the network
  // and every failed send): when the session's socket is not bound there, a socket that is
  // replaces it and the server is told, as resetNet does (a session still starting only changes
  // its socket); while the system has no such address the session keeps no socket and sends
  // nothing, as while the network is away. Nothing when the socket is bound as it should be.
  void followLocalAddress();
  // The system told of a change of its network: the session looks at once (followLocalAddress),
  // and its sends look again soon after, however long the network was away.
  void networkChanged();

 private:
  // Declared first: every part below logs through it, and the lock runs
  // completions that log.
  SessionLog log_;               // its own lock
  mutable SessionMutex mutex_;   // the session's lock
  SessionIdentity identity_;     // fixed; appName guarded by mutex_
  SessionKeys keys_;             // guarded by mutex_ (its channel ciphers by their own locks)
  DataChannels channels_;        // guarded by mutex_ (receiver bits atomic)
  FecChannel fec_;               // its own lock
  SocketSet sockets_;            // guarded by mutex_
  SessionTiming timing_;         // guarded by mutex_
  uint64_t sessionId_ = 0;       // guarded by mutex_
  bool destroyed_ = false;       // guarded by mutex_
  SessionCounterSet counters_;      // atomic
  // The control side; each part guarded by mutex_, declared in the order they are built.
  SessionContext context_;
  SessionNotices notices_;
  SessionCalls calls_;
  SessionAcks acks_;
  SessionLifecycle lifecycle_;
  SessionReceive receive_;
  // The data path; each drains its batches before the parts above go.
  ChannelRouter router_;
  TunnelSender tunnelSender_;
  DatagramInput datagramInput_;
};

}  // namespace udpcomm
}  // namespace kiv
