#include <winsock2.h>

#include "kivnet/udp_access_client.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <stdexcept>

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

}  // namespace

std::shared_ptr<UdpAccessClient> UdpAccessClient::getInstance() {
  static const std::shared_ptr<UdpAccessClient> instance = std::make_shared<UdpAccessClient>();
  return instance;
}

UdpAccessClient::UdpAccessClient()
    : login_(options_, notifyQueue_, running_, threads_.stopEvent(),
             AccessLogin::Hooks{[this] { return protocol(); },
                                [this](std::function<void()> body) {
                                  auto self = shared_from_this();
                                  threads_.start([self, body] { body(); });
                                },
                                [this](uint64_t upMs) { watch_.up(upMs); },
                                [this](const std::string& tag) { watch_.loggedIn(tag, shared_from_this()); },
                                [this] { return nowMs(); },
                                [this](const std::string& line) { log("%s", line.c_str()); }}),
      watch_(options_, login_, threads_,
             AccessSessionWatch::Hooks{[this] { return nowMs(); },
                                       [this](const std::string& line) { log("%s", line.c_str()); }}) {}

void UdpAccessClient::configure(const UdpAccessClientOptions& options) {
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

// The tick count: a step of the wall clock neither delays a login nor ends a check early.
uint64_t UdpAccessClient::nowMs() { return options_.nowMs ? options_.nowMs() : uint64_t(GetTickCount64()); }

bool UdpAccessClient::start(const std::string& accessUrl, const std::string& serverKey,
                            std::shared_ptr<kiv::IUdpAccessClientProtocol> protocol) {
  bool first;
  {
    Lock lock(mutex_);
    protocol_ = std::move(protocol);
    first = !inited_;
    inited_ = true;
  }
  login_.setEndpoint(accessUrl, serverKey, first);
  if (!first) {
    // Its thread is gone and stays gone: no login would ever be told.
    if (!running_) {
      log("start after shutdown: the client does not start again");
      return false;
    }
    return true;
  }
  watch_.configure(options_.pingIntervalSec, options_.minPingGapSec);
  running_ = true;
  auto self = shared_from_this();
  threads_.start([self] { self->notifyLoop(); });
  return true;
}

void UdpAccessClient::setServerList(const std::vector<std::string>& list) { login_.setServerList(list); }

void UdpAccessClient::setUser(const std::string& token, int64_t uid) { login_.setUser(token, uid); }

void UdpAccessClient::setPingIntervalSec(int seconds) { watch_.setPingIntervalSec(seconds); }

void UdpAccessClient::connect() { login_.connect(); }

void UdpAccessClient::disconnect() { login_.disconnect(true); }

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

template <class Send>
int UdpAccessClient::toSession(size_t count, Send&& send) {
  if (count == 0) return kTunnelPacketResult;
  // Sealing and sending need none of the client's state, and a session
  // replaced meanwhile refuses the packets itself.
  Session session = login_.session();
  if (!session) return kTunnelPacketResult;
  try {
    return send(*session);
  } catch (const std::exception& e) {
    log("sendTunnelPacket failed: %s", e.what());
  } catch (...) {
    log("sendTunnelPacket failed");
  }
  return kTunnelPacketResult;
}

int UdpAccessClient::sendTunnelPackets(const std::string* packets, size_t count) {
  return toSession(count, [&](kiv::udpcomm::UdpClientSession& session) {
    return session.sendChannelNetPackets(packets, count);
  });
}

int UdpAccessClient::handOverTunnelPackets(std::string* packets, size_t count) {
  return toSession(count, [&](kiv::udpcomm::UdpClientSession& session) {
    return session.handOverChannelNetPackets(packets, count);
  });
}

void UdpAccessClient::notifyLoop() {
  while (running_) {
    SessionNotify notify;
    if (!notifyQueue_.pop(notify)) continue;
    if (!running_ || notify.kind == kStopNotifyKind) return;
    if (notify.kind == SessionNotify::kSessionClosed) {
      // A close by the server waits the same back-off as a confirmed loss, so
      // that closes an injector can provoke cannot make the client log in
      // again and again.
      watch_.sessionLost(notify.connUuid, notify.lostAfterCheck
                                              ? "no sealed answer to the check of a session-failed notice"
                                              : "session closed by " + notify.hostPort);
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

void UdpAccessClient::shutdown() {
  running_ = false;
  threads_.requestStop();
  SessionNotify stop;
  stop.kind = kStopNotifyKind;
  notifyQueue_.push(stop);
  // Ending the sessions wakes a login that waits for them.
  login_.disconnect(false);
  if (!threads_.join(kThreadEndWaitMs)) log("shutdown: a thread did not end in time");
  // A login that was opening a session when the round was ended may have
  // installed it since.
  AccessLogin::endSession(login_.takeSession(), false);
  login_.setUser("", 0);
  Lock lock(mutex_);
  protocol_.reset();
  dataChannel_.reset();
}
