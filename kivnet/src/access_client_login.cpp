// The access client's login rounds: each candidate server on its port and
// on the fallback port, a fresh session per attempt, the call "qauth", and
// the login events.
#include <winsock2.h>

#include <atomic>
#include <exception>

#include "kivnet/allot_dns_mapping.h"
#include "kivnet/client_info.h"
#include "kivnet/clock.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/library_log.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/server_list.h"
#include "kivnet/split_string.h"
#include "kivnet/udp_access_client.h"
#include "kivnet/udp_client_session.h"
#include "message_bytes.h"
#include "udplogin.pb.h"

using kiv::MutexLock;
using kiv::udpcomm::KivException;
using kiv::udpcomm::ResendPacketSessionMgr;
using kiv::udpcomm::UdpClientSession;
using kiv::udpcomm::UdpSessionConfig;

namespace {

const char kUdpPrefix[] = "udp://";
const char kLoginMethod[] = "qauth";

// One counter per process: it starts at the wall clock in milliseconds when
// the first request is built and every request takes the next value.
int64_t nextLoginSeq() {
  static std::atomic<int64_t> counter{int64_t(kiv::nowMicros() / 1000)};
  return counter.fetch_add(1);
}

std::string withoutUdpPrefix(const std::string& entry) {
  return entry.compare(0, sizeof(kUdpPrefix) - 1, kUdpPrefix) == 0 ? entry.substr(sizeof(kUdpPrefix) - 1) : entry;
}

}  // namespace

std::string UdpAccessClient::joinServerList() {
  MutexLock lock(mutex_);
  return kiv::joinNonEmpty(serverList_);
}

std::string UdpAccessClient::mappedServerList() {
  std::string url;
  {
    MutexLock lock(mutex_);
    url = serverUrl_;
  }
  std::string key = url.compare(0, sizeof(kUdpPrefix) - 1, kUdpPrefix) == 0 ? url : kUdpPrefix + url;
  kiv::AllotDnsMapping& mapping = options_.mapping != nullptr ? *options_.mapping : kiv::AllotDnsMapping::getInstance();
  std::string joined = kiv::joinNonEmpty(mapping.getServerList(key));
  return joined.empty() ? url : joined;
}

void UdpAccessClient::loginLoop(const Round& round) {
  struct ThreadCount {
    std::atomic<int>& count;
    ~ThreadCount() { --count; }
  } counted{loginThreads_};
  {
    MutexLock lock(mutex_);
    // Disconnected before the thread ran.
    if (round_ != round) return;
    loginAnswer_.clear();
    loggedIn_ = false;
  }
  bool succeeded = false;
  while (!roundOver(round)) {
    try {
      succeeded = loginOnce(round);
    } catch (const std::exception& e) {
      log("login round failed: %s", e.what());
      succeeded = false;
    }
    if (succeeded || waitForRoundEnd(round, options_.loginRetryMs)) break;
  }

  LoginEvent event;
  std::string tag;
  {
    MutexLock lock(mutex_);
    // A round that was ended leaves the client as disconnect (or the next
    // round) made it.
    if (round_ != round || roundOver(round)) return;
    round_.reset();
    connecting_ = false;
    com::kiv::im::proto::DevUserLoginResponse response;
    if (succeeded && !token_.empty() && !loginAnswer_.empty() && response.ParseFromString(loginAnswer_)) {
      event.answered = true;
      event.ret = response.ret();
      event.accessSrv = response.accesssrv();
      event.externIP = response.externip();
      event.ipCountry = response.ipcountry();
      event.extraData = response.extradata();
      for (const std::string& entry : serverList_) event.srvIPArray.push_back(withoutUdpPrefix(entry));
      tag = keepAliveTag_;
    }
  }
  if (!event.answered) return;
  reportLogin(event);
  if (event.ret == kAccessLoginOk) {
    MutexLock lock(mutex_);
    // A close of this session reported meanwhile has already started the
    // next round, which owns the login state now; a disconnect has ended it.
    if (!roundOver(round) && !tag.empty() && keepAliveTag_ == tag) onLogined();
  }
}

void UdpAccessClient::reportLogin(const LoginEvent& event) {
  std::shared_ptr<kiv::IUdpAccessClientProtocol> receiver = protocol();
  if (!receiver) return;
  try {
    if (event.ret != kAccessLoginOk)
      receiver->OnLoginFail(event.ret, event.accessSrv, event.externIP, event.ipCountry, event.extraData);
    else
      receiver->OnLoginSuccess(event.externIP, event.srvIPArray, event.ipCountry, event.extraData);
  } catch (...) {
    // The application's handler has no say over the library's threads.
  }
}

void UdpAccessClient::onLogined() {
  MutexLock lock(mutex_);
  loggedIn_ = true;
  startKeepAlive();
}

bool UdpAccessClient::loginOnce(const Round& round) {
  for (const std::string& entry : serverList()) {
    if (roundOver(round)) return false;
    std::string host;
    int port = options_.defaultPort;
    if (!kiv::parseHostPort(entry, host, port)) {
      log("server entry \"%s\" skipped: no UDP server", entry.c_str());
      continue;
    }
    if (login(host, port, round)) return true;
    if (port != options_.fallbackPort && !roundOver(round) && login(host, options_.fallbackPort, round)) return true;
  }
  std::vector<std::string> fresh;
  kiv::splitString(mappedServerList(), ',', fresh);
  MutexLock lock(mutex_);
  if (!roundOver(round) && !kiv::sameServerList(fresh, serverList_)) {
    lastServerList_ = serverList_;
    serverList_ = fresh;
  }
  return false;
}

UdpAccessClient::Session UdpAccessClient::replaceSession(const Session& session, const Round& round) {
  MutexLock lock(mutex_);
  if (startingSession_ == session) startingSession_.reset();
  if (roundOver(round)) return session;
  Session previous = std::move(session_);
  session_ = session;
  return previous;
}

bool UdpAccessClient::login(const std::string& host, int port, const Round& round) {
  std::string serverKey;
  {
    MutexLock lock(mutex_);
    if (token_.empty() || roundOver(round)) return false;
    serverKey = serverKey_;
  }
  if (port <= 0 || port > 65535) {
    log("%s has no usable port (%d)", host.c_str(), port);
    return false;
  }
  if (std::shared_ptr<kiv::IUdpAccessClientProtocol> receiver = protocol()) {
    try {
      receiver->OnLogining();
    } catch (...) {
      // The application's handler has no say over the library's threads.
    }
  }

  UdpSessionConfig config;
  config.deviceKey = kiv::deviceKeyHolder();
  config.mode = 22;
  config.networkType = 3;
  auto session = std::make_shared<UdpClientSession>(serverKey, host, uint16_t(port), config);
  if (options_.sessionLog)
    session->setLogCallback(options_.sessionLog);
  else
    session->setLogCallback(kiv::discardLogLine);
  {
    MutexLock lock(mutex_);
    // Disconnected while the application heard of the attempt: none is made.
    if (roundOver(round)) return false;
    loginAnswer_.clear();
    keepAliveTag_ = session->connUuid();
    // Where disconnect finds the session to end it.
    startingSession_ = session;
  }
  ResendPacketSessionMgr::getInstance().Regist(session);
  bool started = session->start(&notifyQueue_);

  Session previous = replaceSession(session, round);
  if (previous == session) {
    // The round ended while the session started.
    endSession(session, true);
    return false;
  }
  if (previous) {
    ResendPacketSessionMgr::getInstance().UnRegistConnect(previous);
    previous->destroy();
  }
  if (!started) {
    {
      MutexLock lock(mutex_);
      if (keepAliveTag_ == session->connUuid()) keepAliveTag_.clear();
    }
    ResendPacketSessionMgr::getInstance().UnRegistConnect(session);
    log("no session with %s:%d", host.c_str(), port);
    return false;
  }

  try {
    std::string answer = session->sendRpc(kLoginMethod, buildLoginRequest(), options_.loginCallTimeoutMs);
    // An answer that is not a login response tells nothing about the login:
    // the attempt failed, whatever fields it happened to carry.
    com::kiv::im::proto::DevUserLoginResponse response;
    if (!response.ParseFromString(answer)) {
      log("login answer of %s:%d does not parse (%zu bytes)", host.c_str(), port, answer.size());
      return false;
    }
    {
      MutexLock lock(mutex_);
      if (roundOver(round)) return false;
      loginAnswer_ = std::move(answer);
    }
    session->setRelSessionMgr();
  } catch (const KivException& e) {
    log("login on %s:%d failed, code %d", host.c_str(), port, e.getCode());
    return false;
  } catch (const std::exception& e) {
    log("login on %s:%d failed: %s", host.c_str(), port, e.what());
    return false;
  }
  return true;
}

std::string UdpAccessClient::buildLoginRequest() {
  com::kiv::im::proto::DevUserLoginRequest request;
  {
    MutexLock lock(mutex_);
    request.set_uid(uid_);
    request.set_token(token_);
  }
  kiv::fillClientInfo(request.mutable_client_info());
  request.set_seq(nextLoginSeq());
  return serializeMessage(request);
}
