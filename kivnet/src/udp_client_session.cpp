#include "kivnet/udp_client_session.h"

#include <cstdlib>

#include "kivnet/session_socket.h"

namespace kiv {
namespace udpcomm {

UdpClientSession::UdpClientSession(const std::string& serverKey, const std::string& host, uint16_t port,
                                   const UdpSessionConfig& config)
    : mutex_(log_),
      identity_{makeConnUuid(), host, port, config.deviceKey, config.mode, std::string()},
      keys_(serverKey, makeConnUuid()),
      store_([this](const std::string& packet, bool endSessionOnError) {
        return sendPacket(packet, 0, endSessionOnError);
      }, log_),
      fec_(log_),
      timing_(config.networkType),
      seq_(uint32_t(1 + rand() % 100000)) {}

UdpClientSession::~UdpClientSession() { destroy(); }

uint64_t UdpClientSession::nowMs() { return GetTickCount64(); }

void UdpClientSession::failCalls(std::vector<std::shared_ptr<RpcCallback>> callbacks, const char* reason) {
  std::string text(reason);
  for (auto& callback : callbacks) {
    if (callback) defer([callback, text] { callback->onFailure(-1, text); });
  }
}

void UdpClientSession::setAppName(const std::string& name) {
  SessionLock lock(mutex_);
  identity_.appName = name;
}

void UdpClientSession::reportFailNotices() {
  SessionLock lock(mutex_);
  failNoticesToOwner_ = true;
}

void UdpClientSession::setLogCallback(LogCallback callback) { log_.setCallback(std::move(callback)); }

void UdpClientSession::log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  log_.logv(format, args);
  va_end(args);
}

std::string UdpClientSession::serverHostPort() const {
  return identity_.host + ":" + std::to_string(identity_.port);
}

uint32_t UdpClientSession::nextSeqId() {
  SessionLock lock(mutex_);
  return seq_.next();
}

bool UdpClientSession::isConnected() const {
  SessionLock lock(mutex_);
  return sessionId_ != 0;
}

uint64_t UdpClientSession::sessionId() const {
  SessionLock lock(mutex_);
  return sessionId_;
}

bool UdpClientSession::isDestroyed() const {
  SessionLock lock(mutex_);
  return destroyed_;
}

std::string UdpClientSession::serverKey() const {
  SessionLock lock(mutex_);
  return keys_.serverKey();
}

uint64_t UdpClientSession::rttEstimate() const {
  SessionLock lock(mutex_);
  return timing_.rttEstimate;
}

uint8_t UdpClientSession::networkType() const {
  SessionLock lock(mutex_);
  return timing_.networkType;
}

size_t UdpClientSession::storedPackets() const {
  SessionLock lock(mutex_);
  return store_.size();
}

size_t UdpClientSession::pendingCalls() const {
  SessionLock lock(mutex_);
  return calls_.size();
}

size_t UdpClientSession::reassemblyEntries() const {
  SessionLock lock(mutex_);
  return calls_.fragments().entries();
}

SessionCounters UdpClientSession::counters() const {
  SessionCounters c;
  c.datagramsIn = counters_.datagramsIn.load();
  c.droppedNotOurs = counters_.droppedNotOurs.load();
  c.droppedTruncated = counters_.droppedTruncated.load();
  c.droppedWrongKey = counters_.droppedWrongKey.load();
  c.droppedDuplicate = counters_.droppedDuplicate.load();
  c.droppedForeignSource = counters_.droppedForeignSource.load();
  c.droppedMalformed = counters_.droppedMalformed.load();
  c.droppedNoChannel = counters_.droppedNoChannel.load();
  c.droppedChannelData = counters_.droppedChannelData.load();
  c.foreignSourceSeen = counters_.foreignSourceSeen.load();
  c.droppedFarAhead = counters_.droppedFarAhead.load();
  c.droppedAfterEnd = counters_.droppedAfterEnd.load();
  c.sealedIn = counters_.sealedIn.load();
  SessionLock lock(mutex_);
  c.reassemblyDiscarded = calls_.fragments().discarded();
  return c;
}

}  // namespace udpcomm
}  // namespace kiv
