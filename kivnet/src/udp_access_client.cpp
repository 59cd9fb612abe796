#include <winsock2.h>

#include "kivnet/udp_access_client.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "kivnet/clock.h"
#include "kivnet/function_thread.h"
#include "kivnet/udp_client_session.h"
#include "kivnet/udp_login_channel.h"

using kiv::udpcomm::SessionNotify;
using Lock = std::lock_guard<std::mutex>;

namespace {

// Wakes the notification thread at shutdown; no session queues this kind.
constexpr int kStopNotifyKind = -1;
// Threads that are still busy in a session call when the client is shut
// down finish it within the call's own time-out.
constexpr DWORD kThreadEndWaitMs = 15000;

const char kPingMethod[] = ".ping";
const char kPingParam[] = "ping";

}  // namespace

std::shared_ptr<UdpAccessClient> UdpAccessClient::getInstance() {
  // Never destroyed, so that no thread outlives it at exit.
  static auto* instance = new std::shared_ptr<UdpAccessClient>(std::make_shared<UdpAccessClient>());
  return *instance;
}

UdpAccessClient::UdpAccessClient()
    : stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      login_(options_, notifyQueue_, running_, stopEvent_,
             AccessLogin::Hooks{[this] { return protocol(); },
                                [this](std::function<void()> body) {
                                  auto self = shared_from_this();
                                  startThread([self, body] { body(); });
                                },
                                [this](const std::string& tag) {
                                  keepAlive_.begin(nowMs());
                                  auto self = shared_from_this();
                                  try {
                                    startThread([self, tag] { self->keepAliveLoop(tag); });
                                  } catch (const std::exception& e) {
                                    log("startKeepAlive: %s", e.what());
                                  }
                                },
                                [this] { return nowMs(); },
                                [this](const std::string& line) { log("%s", line.c_str()); }}) {
  if (stopEvent_ == nullptr) throw std::runtime_error("UdpAccessClient: cannot create its event");
}

// Threads hold references to the client, so none runs any more here.
UdpAccessClient::~UdpAccessClient() {
  for (HANDLE thread : threads_) CloseHandle(thread);
  CloseHandle(stopEvent_);
}

void UdpAccessClient::configure(const UdpAccessClientOptions& options) {
  options_ = options;
  keepAlive_.setMinPingGapSec(options.minPingGapSec);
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
  login_.setEndpoint(accessUrl, serverKey);
  {
    Lock lock(mutex_);
    protocol_ = std::move(protocol);
    if (inited_) return true;
    inited_ = true;
  }
  login_.resetState();
  keepAlive_.setPingIntervalSec(options_.pingIntervalSec);
  running_ = true;
  auto self = shared_from_this();
  startThread([self] { self->notifyLoop(); });
  return true;
}

void UdpAccessClient::setServerList(const std::vector<std::string>& list) { login_.setServerList(list); }

void UdpAccessClient::setUser(const std::string& token, int64_t uid) { login_.setUser(token, uid); }

void UdpAccessClient::setPingIntervalSec(int seconds) { keepAlive_.setPingIntervalSec(seconds); }

void UdpAccessClient::connect() { login_.connect(); }

void UdpAccessClient::disconnect() {
  notices_.forgetProbe();
  login_.disconnect(true);
}

std::shared_ptr<kiv::IUdpAccessClientProtocol> UdpAccessClient::protocol() {
  Lock lock(mutex_);
  return protocol_;
}

void UdpAccessClient::startDataChannel(std::shared_ptr<kiv::IAccessDataChannelProtocol> receiver) {
  auto channel = std::make_shared<kiv::UdpLoginDefaultKivUdpChannel>(std::move(receiver));
  {
    Lock lock(mutex_);
    dataChannel_ = channel;
  }
  if (Session session = login_.session()) session->setDataChannel(channel);
}

int UdpAccessClient::sendTunnelPacket(const std::string& packet) { return sendTunnelPackets(&packet, 1); }

int UdpAccessClient::sendTunnelPackets(const std::string* packets, size_t count) {
  if (count == 0) return kTunnelPacketResult;
  // Sealing and sending need none of the client's state, and a session
  // replaced meanwhile refuses the packets itself.
  Session session = login_.session();
  if (!session) return kTunnelPacketResult;
  try {
    return session->sendChannelNetPackets(packets, count);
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
      // Only the close of the session the login watches starts a new round.
      login_.restart(notify.connUuid, 0, false);
    } else if (notify.kind == SessionNotify::kSessionFailNotice) {
      onFailNotice(notify);
    } else if (notify.kind == SessionNotify::kServerNotification) {
      if (std::shared_ptr<kiv::IUdpAccessClientProtocol> receiver = protocol()) {
        try {
          receiver->OnNotify(notify.method, notify.param);
        } catch (...) {
          // The application's handler has no say over the library's threads.
        }
      }
    }
  }
}

void UdpAccessClient::onFailNotice(const SessionNotify& notice) {
  SessionFailNotices::Live live;
  Session session = login_.liveSession(notice.connUuid);
  uint64_t now = nowMs();
  if (session) {
    live.watched = true;
    live.sealedIn = session->counters().sealedIn;
    live.serverStopped = keepAlive_.serverStopped(now);
  }
  switch (notices_.onNotice(notice.connUuid, notice.sealedIn, live, now)) {
    case SessionFailNotices::Verdict::kProbe:
      log("session-failed notice for %s: checking with the server", notice.hostPort.c_str());
      // Acknowledged under the session key by a server that still has the session.
      session->asyncSendRpc(kPingMethod, kPingParam, options_.pingTimeoutMs, nullptr);
      break;
    case SessionFailNotices::Verdict::kSessionLost:
      log("session-failed notice for %s: the server had stopped answering", notice.hostPort.c_str());
      sessionLost(notice.connUuid, now);
      break;
    default: break;
  }
}

void UdpAccessClient::sessionLost(const std::string& tag, uint64_t foundAtMs) {
  // The back-off counts from when the loss was found, not from when this thread got to it.
  uint64_t due = foundAtMs + notices_.takeLoginDelayMs();
  uint64_t now = nowMs();
  login_.restart(tag, due > now ? due - now : 0, true);
}

void UdpAccessClient::keepAliveLoop(const std::string& tag) {
  for (;;) {
    if (waitForStop(options_.keepAlivePollMs)) return;
    // Ends with the login it serves.
    Session session = login_.liveSession(tag);
    if (!session) return;
    kiv::udpcomm::SessionCounters counters = session->counters();
    uint64_t now = nowMs();
    AccessKeepAlive::Look look = keepAlive_.observe(now, counters.sealedIn, counters.datagramsIn - counters.droppedTotal(),
                                                    session->storedPackets());
    if (look.healthy) notices_.resetBackoff();
    SessionFailNotices::Verdict verdict = notices_.poll(tag, counters.sealedIn, now);
    if (verdict == SessionFailNotices::Verdict::kSessionLost) {
      log("no sealed answer to the check of a session-failed notice: logging in again");
      sessionLost(tag, now);
      return;
    }
    if (look.pingDue) session->asyncSendRpc(kPingMethod, kPingParam, options_.pingTimeoutMs, nullptr);
  }
}

void UdpAccessClient::startThread(std::function<void()> body) {
  Lock lock(mutex_);
  // Threads that have ended need not be kept.
  kiv::forgetEndedThreads(threads_);
  HANDLE thread = kiv::startFunctionThread(std::move(body));
  if (thread == nullptr) throw std::runtime_error("UdpAccessClient: cannot start a thread");
  threads_.push_back(thread);
}

bool UdpAccessClient::waitForStop(DWORD ms) { return WaitForSingleObject(stopEvent_, ms) == WAIT_OBJECT_0; }

void UdpAccessClient::shutdown() {
  std::vector<HANDLE> threads;
  running_ = false;
  SetEvent(stopEvent_);
  {
    Lock lock(mutex_);
    threads = threads_;
  }
  SessionNotify stop;
  stop.kind = kStopNotifyKind;
  notifyQueue_.push(stop);
  // Ending the sessions wakes a login that waits for them.
  login_.disconnect(false);
  for (HANDLE thread : threads) {
    if (WaitForSingleObject(thread, kThreadEndWaitMs) != WAIT_OBJECT_0) log("shutdown: a thread did not end in time");
  }
  // A login that was opening a session when the round was ended may have
  // installed it since.
  AccessLogin::endSession(login_.takeSession(), false);
  login_.setUser("", 0);
  Lock lock(mutex_);
  protocol_.reset();
  dataChannel_.reset();
}
