#include "kivnet/udp_client_session.h"

#include <cstdlib>
#include <sodium.h>

#include <cstdio>
#include <stdexcept>

#include "kivnet/kiv_exception.h"
#include "kivnet/library_log.h"
#include "kivnet/session_socket.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr size_t kLogLineSize = 1024;

void acquire(HANDLE mutex) {
  DWORD result = WaitForSingleObject(mutex, INFINITE);
  // An abandoned mutex is still acquired by this wait.
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED)
    throw std::runtime_error("UdpClientSession: lock wait failed, error " + std::to_string(GetLastError()));
}

std::string randomKeyBytes() {
  std::string key(crypto_scalarmult_curve25519_SCALARBYTES, '\0');
  randombytes_buf(&key[0], key.size());
  return key;
}

}  // namespace

UdpClientSession::SessionLock::SessionLock(const UdpClientSession& session)
    : session_(const_cast<UdpClientSession&>(session)) {
  acquire(session_.mutex_);
  ++session_.lockDepth_;
}

UdpClientSession::SessionLock::~SessionLock() {
  std::vector<std::function<void()>> completions;
  if (--session_.lockDepth_ == 0) completions.swap(session_.completions_);
  ReleaseMutex(session_.mutex_);
  if (!completions.empty()) session_.runCompletions(completions);
}

UdpClientSession::UdpClientSession(const std::string& serverKey, const std::string& host, uint16_t port,
                                   const UdpSessionConfig& config)
    : serverKey_(serverKey),
      deviceKey_(config.deviceKey),
      host_(host),
      port_(port),
      seq_(uint32_t(1 + rand() % 100000)),
      networkType_(config.networkType),
      mode_(config.mode),
      channels_(kChannelCount) {
  if (sodium_init() < 0) throw std::runtime_error("UdpClientSession: the crypto library cannot start");
  mutex_ = CreateMutexW(nullptr, FALSE, nullptr);
  if (mutex_ == nullptr) throw std::runtime_error("UdpClientSession: cannot create its mutex");
  fecMutex_ = CreateMutexW(nullptr, FALSE, nullptr);
  if (fecMutex_ == nullptr) {
    CloseHandle(mutex_);
    throw std::runtime_error("UdpClientSession: cannot create its FEC mutex");
  }
  clientSecretKey_ = randomKeyBytes();
  clientPublicKey_.assign(crypto_scalarmult_curve25519_BYTES, '\0');
  crypto_scalarmult_curve25519_base(reinterpret_cast<unsigned char*>(&clientPublicKey_[0]),
                                    reinterpret_cast<const unsigned char*>(clientSecretKey_.data()));
  sessionKey_ = makeConnUuid();
  channelSealCipher_.setKey(sessionKey_.data(), sessionKey_.size());
  channelOpenCipher_.setKey(sessionKey_.data(), sessionKey_.size());
  connUuid_ = makeConnUuid();
  fec_.setLogCallback([this](const std::string& line) { log("%s", line.c_str()); });
  applyTimingDefaults();
}

UdpClientSession::~UdpClientSession() {
  destroy();
  sodium_memzero(&clientSecretKey_[0], clientSecretKey_.size());
  CloseHandle(fecMutex_);
  CloseHandle(mutex_);
}

void UdpClientSession::applyTimingDefaults() {
  if (networkType_ == 3) {
    rttEstimate_ = 200;
    minResendInterval_ = 150;
  } else {
    rttEstimate_ = 400;
    minResendInterval_ = 300;
  }
}

uint64_t UdpClientSession::nowMs() { return GetTickCount64(); }

void UdpClientSession::defer(std::function<void()> completion) { completions_.push_back(std::move(completion)); }

void UdpClientSession::failCall(const std::shared_ptr<RpcCallback>& callback, int code, const char* reason) {
  if (!callback) return;
  std::string text(reason);
  defer([callback, code, text] { callback->onFailure(code, text); });
}

void UdpClientSession::runCompletions(std::vector<std::function<void()>>& completions) {
  for (auto& completion : completions) {
    // A caller's exception must not keep the next caller from hearing its result.
    try {
      completion();
    } catch (const std::exception& e) {
      log("completion threw: %s\n", e.what());
    } catch (...) {
      log("completion threw an unknown exception\n");
    }
  }
}

void UdpClientSession::setAppName(const std::string& name) {
  SessionLock lock(*this);
  appName_ = name;
}

void UdpClientSession::reportFailNotices() {
  SessionLock lock(*this);
  failNoticesToOwner_ = true;
}

void UdpClientSession::setLogCallback(LogCallback callback) {
  std::lock_guard<std::mutex> lock(logMutex_);
  logCallback_ = std::move(callback);
  logging_.store(!kiv::logLinesDiscarded(logCallback_), std::memory_order_release);
}

void UdpClientSession::log(const char* format, ...) {
  // Lines nobody receives are not formatted.
  if (!logging_.load(std::memory_order_acquire)) return;
  char line[kLogLineSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // A lock of its own: lines are logged under the session's lock and under the
  // resend manager's, whose order must not be tied to this.
  LogCallback callback;
  {
    std::lock_guard<std::mutex> lock(logMutex_);
    callback = logCallback_;
  }
  if (callback) callback(line);
}

std::string UdpClientSession::serverHostPort() const { return host_ + ":" + std::to_string(port_); }

uint32_t UdpClientSession::nextSeqId() {
  SessionLock lock(*this);
  return seq_.next();
}

bool UdpClientSession::isConnected() const {
  SessionLock lock(*this);
  return sessionId_ != 0;
}

uint64_t UdpClientSession::sessionId() const {
  SessionLock lock(*this);
  return sessionId_;
}

bool UdpClientSession::isDestroyed() const {
  SessionLock lock(*this);
  return destroyed_;
}

std::string UdpClientSession::serverKey() const {
  SessionLock lock(*this);
  return serverKey_;
}

uint64_t UdpClientSession::rttEstimate() const {
  SessionLock lock(*this);
  return rttEstimate_;
}

uint8_t UdpClientSession::networkType() const {
  SessionLock lock(*this);
  return networkType_;
}

size_t UdpClientSession::storedPackets() const {
  SessionLock lock(*this);
  return outWaitAckMap_.size();
}

size_t UdpClientSession::pendingCalls() const {
  SessionLock lock(*this);
  return calls_.size();
}

size_t UdpClientSession::reassemblyEntries() const {
  SessionLock lock(*this);
  return reassembly_.entries();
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
  SessionLock lock(*this);
  c.reassemblyDiscarded = reassembly_.discarded();
  return c;
}

}  // namespace udpcomm
}  // namespace kiv
