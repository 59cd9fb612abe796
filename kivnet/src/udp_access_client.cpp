#include <winsock2.h>

#include "kivnet/udp_access_client.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "kivnet/clock.h"
#include "kivnet/function_thread.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/udp_client_session.h"
#include "kivnet/udp_login_channel.h"

using kiv::MutexLock;
using kiv::udpcomm::SessionNotify;

namespace {

// Wakes the notification thread at shutdown; no session queues this kind.
constexpr int kStopNotifyKind = -1;
// Threads that are still busy in a session call when the client is shut
// down finish it within the call's own time-out.
constexpr DWORD kThreadEndWaitMs = 15000;

}  // namespace

std::shared_ptr<UdpAccessClient> UdpAccessClient::getInstance() {
  static auto* instance = new std::shared_ptr<UdpAccessClient>(std::make_shared<UdpAccessClient>());
  return *instance;
}

UdpAccessClient::UdpAccessClient() {
  mutex_ = CreateMutexW(nullptr, FALSE, nullptr);
  stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (mutex_ == nullptr || stopEvent_ == nullptr) {
    if (mutex_ != nullptr) CloseHandle(mutex_);
    if (stopEvent_ != nullptr) CloseHandle(stopEvent_);
    throw std::runtime_error("UdpAccessClient: cannot create its mutex or event");
  }
}

// Threads hold references to the client, so none runs any more here.
UdpAccessClient::~UdpAccessClient() {
  for (HANDLE thread : threads_) CloseHandle(thread);
  CloseHandle(stopEvent_);
  CloseHandle(mutex_);
}

void UdpAccessClient::configure(const UdpAccessClientOptions& options) {
  MutexLock lock(mutex_);
  options_ = options;
}

void UdpAccessClient::log(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  kiv::emitLogLine(options_.log, "[UdpAccessClient] %s", text);
}

uint64_t UdpAccessClient::nowMs() { return options_.nowMs ? options_.nowMs() : kiv::nowMicros() / 1000; }

bool UdpAccessClient::start(const std::string& accessUrl, const std::string& serverKey,
                            std::shared_ptr<kiv::IUdpAccessClientProtocol> protocol) {
  MutexLock lock(mutex_);
  protocol_ = std::move(protocol);
  serverUrl_ = accessUrl;
  serverKey_ = serverKey;
  if (inited_) return true;
  connecting_ = false;
  running_ = true;
  uid_ = 0;
  loggedIn_ = false;
  loginAnswer_.clear();
  pingIntervalSec_ = options_.pingIntervalSec;
  lastPingTime_ = 0;
  auto self = shared_from_this();
  startThread([self] { self->notifyLoop(); });
  inited_ = true;
  return true;
}

// The application writes these on its own thread while the login thread may
// read them, so both sides go through the lock.
void UdpAccessClient::setServerList(const std::vector<std::string>& list) {
  MutexLock lock(mutex_);
  lastServerList_ = serverList_;
  serverList_ = list;
}

void UdpAccessClient::setUser(const std::string& token, int64_t uid) {
  MutexLock lock(mutex_);
  token_ = token;
  uid_ = uid;
}

void UdpAccessClient::setPingIntervalSec(int seconds) {
  MutexLock lock(mutex_);
  pingIntervalSec_ = seconds;
}

std::shared_ptr<kiv::IUdpAccessClientProtocol> UdpAccessClient::protocol() {
  MutexLock lock(mutex_);
  return protocol_;
}

void UdpAccessClient::startDataChannel(std::shared_ptr<kiv::IAccessDataChannelProtocol> receiver) {
  auto channel = std::make_shared<kiv::UdpLoginDefaultKivUdpChannel>(std::move(receiver));
  MutexLock lock(mutex_);
  dataChannel_ = channel;
  if (session_) session_->setDataChannel(channel);
}

int UdpAccessClient::sendTunnelPacket(const std::string& packet) {
  // The client's lock only to find the session: sealing and sending need none of the client's
  // state, and a session replaced meanwhile refuses the packet itself.
  Session session;
  {
    MutexLock lock(mutex_);
    session = session_;
  }
  if (!session) return kTunnelPacketResult;
  try {
    return session->sendChannelNetPacket(packet);
  } catch (const std::exception& e) {
    log("sendTunnelPacket failed: %s", e.what());
  } catch (...) {
    log("sendTunnelPacket failed");
  }
  return kTunnelPacketResult;
}

void UdpAccessClient::notifyLoop() {
  while (running_) {
    SessionNotify notify;
    if (!notifyQueue_.pop(notify)) continue;
    if (!running_ || notify.kind == kStopNotifyKind) return;
    if (notify.kind == SessionNotify::kSessionClosed) {
      MutexLock lock(mutex_);
      // Only the close of the session the login watches starts a new round;
      // a session already replaced may still report its end.
      if (!keepAliveTag_.empty() && notify.connUuid == keepAliveTag_) {
        keepAliveTag_.clear();
        connect();
      }
      continue;
    }
    if (notify.kind != SessionNotify::kServerNotification) continue;
    std::shared_ptr<kiv::IUdpAccessClientProtocol> receiver = protocol();
    if (!receiver) continue;
    try {
      receiver->OnNotify(notify.method, notify.param);
    } catch (...) {
      // The application's handler has no say over the library's threads.
    }
  }
}

void UdpAccessClient::startThread(std::function<void()> body) {
  MutexLock lock(mutex_);
  // Threads that have ended need not be kept.
  kiv::forgetEndedThreads(threads_);
  HANDLE thread = kiv::startFunctionThread(std::move(body));
  if (thread == nullptr) throw std::runtime_error("UdpAccessClient: cannot start a thread");
  threads_.push_back(thread);
}

bool UdpAccessClient::waitForStop(DWORD ms) { return WaitForSingleObject(stopEvent_, ms) == WAIT_OBJECT_0; }

void UdpAccessClient::shutdown() {
  Session session;
  Session starting;
  std::vector<HANDLE> threads;
  {
    MutexLock lock(mutex_);
    running_ = false;
    keepAliveTag_.clear();
    SetEvent(stopEvent_);
    if (round_) round_->cancel();
    round_.reset();
    session = std::move(session_);
    starting = std::move(startingSession_);
    threads = threads_;
  }
  SessionNotify stop;
  stop.kind = kStopNotifyKind;
  notifyQueue_.push(stop);
  // Ending the sessions wakes a login that waits for them.
  endSession(starting, false);
  endSession(session, false);
  for (HANDLE thread : threads) {
    if (WaitForSingleObject(thread, kThreadEndWaitMs) != WAIT_OBJECT_0) log("shutdown: a thread did not end in time");
  }
  // A login that was opening a session when the lock was taken may have
  // installed it since.
  {
    MutexLock lock(mutex_);
    session = std::move(session_);
    protocol_.reset();
    dataChannel_.reset();
  }
  endSession(session, false);
}

bool UdpAccessClient::loggedIn() {
  MutexLock lock(mutex_);
  return loggedIn_;
}

bool UdpAccessClient::connecting() {
  MutexLock lock(mutex_);
  return connecting_;
}

std::vector<std::string> UdpAccessClient::serverList() {
  MutexLock lock(mutex_);
  return serverList_;
}

std::vector<std::string> UdpAccessClient::lastServerList() {
  MutexLock lock(mutex_);
  return lastServerList_;
}

std::string UdpAccessClient::keepAliveTag() {
  MutexLock lock(mutex_);
  return keepAliveTag_;
}

std::shared_ptr<kiv::udpcomm::UdpClientSession> UdpAccessClient::session() {
  MutexLock lock(mutex_);
  return session_;
}
