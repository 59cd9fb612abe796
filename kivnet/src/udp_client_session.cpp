/*
 * Ties the parts of one UDP client session together and forwards calls to them: lifecycle, RPC
 * calls, received datagrams, channel routing and tunnel sending. The parts are built around one
 * context, which carries the log, mutex, identity, keys, timing and sockets, so state they share
 * is read and changed here under the session lock. Incoming datagrams go to datagramInput_, while
 * control data from a stream goes straight to router_. Teardown marks the session destroyed under
 * the lock, then waits for readers and drains batches outside it.
 */
#include "kivnet/udp_client_session.h"

#include <cstdarg>

#include "kivnet/conn_uuid.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/seal_pool.h"
#include "kivnet/session_socket.h"
#include "kivnet/wipe_string.h"

namespace kiv {
namespace udpcomm {

namespace {

// A destroyed session's readers normally end within one wake-up; a reader
// held up by a caller's callback is not waited for longer than this.
constexpr DWORD kReaderEndWaitMs = 5000;
// The probe of a session-failed notice's check: a one-way ping, which the
// server acknowledges under the session key while it has the session.
const char kProbeMethod[] = ".ping";
const char kProbeParam[] = "ping";
constexpr int kProbeTimeoutMs = 10000;

// A clock from the config takes precedence. The fallback counts milliseconds since system start,
// so changes to the wall clock do not disturb intervals measured with it.
SessionContext::Clock clockOf(const UdpSessionConfig& config) {
  if (config.clock) return config.clock;
  return [] { return uint64_t(GetTickCount64()); };
}

}  // namespace

// The callbacks given to the context reach lifecycle_, notices_ and calls_ through the session
// when they run, so none may be invoked before those members are constructed. The connection id
// and the key's SecretString come from separate makeConnUuid() calls.
UdpClientSession::UdpClientSession(const std::string& serverKey, const std::string& host, uint16_t port,
                                   const UdpSessionConfig& config)
    : mutex_(log_),
      identity_{makeConnUuid(), host, port, config.deviceKey, config.mode, std::string()},
      // The key text's own string is wiped once the keys hold their copy.
      keys_(serverKey, SecretString(makeConnUuid())),
      fec_(log_),
      timing_(config.networkType),
      context_{log_,
               mutex_,
               identity_,
               keys_,
               timing_,
               sockets_,
               sessionId_,
               destroyed_,
               SeqIdCounter(clientFirstSeqId()),
               std::string(),
               clockOf(config),
               [this] { lifecycle_.processSessionTimeouted(); },
               [this](uint8_t networkType, bool reopen) { resetNet(networkType, reopen); },
               [this] { followLocalAddress(); }},
      notices_(context_, [this] { calls_.asyncSendRpc(kProbeMethod, kProbeParam, kProbeTimeoutMs, nullptr); }),
      calls_(context_),
      acks_(context_),
      lifecycle_(context_, calls_, acks_, notices_),
      receive_(context_, lifecycle_, calls_, acks_, notices_, counters_),
      router_(context_, channels_, fec_, counters_,
              [this](const std::string& bytes, uint8_t channel) { return sendChannelData(bytes, channel); }),
      tunnelSender_(context_, channels_, SealPool::shared()),
      datagramInput_(context_, receive_, router_, channels_, counters_, SealPool::shared()) {
  sockets_.setUnicastInterfaceSource(config.unicastInterface);
}

// Does nothing further when destroy() was already called, because destroyed_ makes the second call
// return at once.
UdpClientSession::~UdpClientSession() { destroy(); }

bool UdpClientSession::start(OwnerQueue* ownerQueue) { return lifecycle_.start(ownerQueue); }

void UdpClientSession::asyncStartSession() { lifecycle_.asyncStartSession(); }

void UdpClientSession::closeSession() { lifecycle_.closeSession(); }

// Must not be called with the session lock held by the caller, since the readers waited for below
// need that lock to finish. A repeated call returns immediately and does not wait for anything.
void UdpClientSession::destroy() {
  SocketSet::SocketList sockets;
  {
    SessionLock lock(mutex_);
    if (destroyed_) return;
    log_.log("enter UdpClientSession::destroy()\n");
    destroyed_ = true;
    channels_.clear();
    // Moved into a local list so that the sockets can still be waited for after the lock is
    // released.
    sockets = sockets_.takeAll(log_);
    for (auto& s : sockets) s->retire();
    ResendPacketSessionMgr::getInstance().UnRegistConnect(identity_.connUuid);
    log_.log("UnRegistConnect connUuid=%s\n", identity_.connUuid.c_str());
    lifecycle_.destroyed();
  }
  // The readers need the lock to finish what they are doing, so they are
  // waited for only after it has been released.
  for (auto& s : sockets) {
    // The limit applies to each socket in turn: three readers that all hang would delay the return
    // by up to 15 seconds. A timeout is logged and teardown goes on.
    if (!s->waitReaderEnded(kReaderEndWaitMs)) log_.log("destroy: a reader did not end in time\n");
  }
  // Batches in flight find the session destroyed and drop their packets.
  datagramInput_.drain();
  tunnelSender_.drain();
}

// One datagram is passed on with its length as both total and step. The IPv6 source and the flag
// are ignored.
void UdpClientSession::handleRcvedUdpPacket(uint8_t* data, size_t length, const SOCKADDR_IN& ipv4Source,
                                            const SOCKADDR_IN6&, bool, SOCKET socket) {
  datagramInput_.handle(data, length, length, ipv4Source, socket);
}

// Here total covers the whole buffer and step is passed separately, so a step equal to total means
// the same as the single-packet form.
void UdpClientSession::handleRcvedUdpPackets(uint8_t* data, size_t total, size_t step, const SOCKADDR_IN& ipv4Source,
                                             const SOCKADDR_IN6&, bool, SOCKET socket) {
  datagramInput_.handle(data, total, step, ipv4Source, socket);
}

void UdpClientSession::receivesEnd(bool socketHoldsMore) { datagramInput_.receivesEnd(socketHoldsMore); }

void UdpClientSession::serverTcpInput(const std::string& data) { router_.streamControlInput(data); }

uint32_t UdpClientSession::asyncSendRpc(const std::string& method, const std::string& param, int timeoutMs,
                                        std::shared_ptr<RpcCallback> callback) {
  return calls_.asyncSendRpc(method, param, timeoutMs, std::move(callback));
}

std::string UdpClientSession::sendRpc(const std::string& method, const std::string& param, int timeoutMs) {
  return calls_.sendRpc(method, param, timeoutMs);
}

// Drives the reliable channels first, then the stored call packets. The caller supplies the time
// and the budget, and the budget is applied to the call packets, not to the reliable output.
void UdpClientSession::reSendOutPacktes(uint64_t now, int budget) {
  router_.driveReliableOutput();
  // Copied out under the lock so that the resend below can use it after the lock is released.
  uint64_t establishedSec;
  {
    SessionLock lock(mutex_);
    establishedSec = lifecycle_.establishedSec();
    // A relaxed load is enough because only the count itself is used; it orders no other memory.
    notices_.followFailNoticeCheck(now, counters_.sealedIn.load(std::memory_order_relaxed));
  }
  calls_.reSendOutPacktes(now, budget, establishedSec);
}

void UdpClientSession::checkCallTimeouts() { calls_.checkCallTimeouts(); }

// The identity is also given to the shared context, so the name is replaced under the session
// lock.
void UdpClientSession::setAppName(const std::string& name) {
  SessionLock lock(mutex_);
  identity_.appName = name;
}

void UdpClientSession::countFailNoticesIn(std::shared_ptr<FailNoticeCounters> counters) {
  SessionLock lock(mutex_);
  notices_.countFailNoticesIn(std::move(counters));
}

std::string UdpClientSession::serverHostPort() const { return context_.serverHostPort(); }

// Draws from the context's own counter under the lock, so numbers taken here continue the
// session's single sequence.
uint32_t UdpClientSession::nextSeqId() {
  SessionLock lock(mutex_);
  return context_.seq.next();
}

// The counters are read before the lock is taken, so they may be slightly older than the other
// fields, which are read together under one lock.
SessionSnapshot UdpClientSession::snapshot() const {
  SessionSnapshot snapshot;
  snapshot.counters = counters_.snapshot();
  SessionLock lock(mutex_);
  snapshot.sessionId = sessionId_;
  snapshot.serverKey = keys_.serverKey();
  snapshot.rttEstimate = timing_.rttEstimate();
  snapshot.storedPackets = calls_.store().size();
  snapshot.pendingCalls = calls_.table().size();
  snapshot.reassemblyEntries = calls_.table().fragments().entries();
  // Overwrites the field filled by the counters copy, so it has to stay after that assignment.
  snapshot.counters.reassemblyDiscarded = calls_.table().fragments().discarded();
  snapshot.dataChannelActive = channels_.active();
  snapshot.relSessionMgr = channels_.relSessionMgr();
  snapshot.failNotices = notices_.failNoticeStats();
  return snapshot;
}

// Takes printf-style arguments, which must match the format. It does not take the session lock.
void UdpClientSession::log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_.logv(format, args);
  va_end(args);
}

}  // namespace udpcomm
}  // namespace kiv
