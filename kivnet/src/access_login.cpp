#include <winsock2.h>

#include "kivnet/access_login.h"

#include <exception>
#include <stdexcept>

#include "kivnet/allot_dns_mapping.h"
#include "kivnet/client_info.h"
#include "kivnet/clock.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/library_log.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/server_list.h"
#include "kivnet/split_string.h"
#include "kivnet/udp_access_client.h"
#include "kivnet/udp_client_session.h"
#include "kivnet/wipe_string.h"
#include "message_bytes.h"
#include "udplogin.pb.h"

using kiv::udpcomm::KivException;
using kiv::udpcomm::ResendPacketSessionMgr;
using kiv::udpcomm::UdpClientSession;
using kiv::udpcomm::UdpSessionConfig;
using Lock = std::lock_guard<std::mutex>;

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

// What the login event is told.
struct LoginEvent {
  bool answered = false;
  int32_t ret = 0;
  std::string accessSrv;
  std::string externIP;
  std::string ipCountry;
  std::string extraData;
  std::vector<std::string> srvIPArray;
};

void reportLogin(const std::shared_ptr<kiv::IUdpAccessClientProtocol>& receiver, const LoginEvent& event) {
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

}  // namespace

AccessLogin::Round::Round(uint64_t notBefore) : notBeforeMs(notBefore) {
  cancelEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (cancelEvent_ == nullptr) throw std::runtime_error("UdpAccessClient: cannot create a login round's event");
}

AccessLogin::Round::~Round() { CloseHandle(cancelEvent_); }

void AccessLogin::Round::cancel() {
  cancelled_ = true;
  SetEvent(cancelEvent_);
}

AccessLogin::AccessLogin(const UdpAccessClientOptions& options,
                         kiv::BlockingQueue<kiv::udpcomm::SessionNotify>& queue, const std::atomic<bool>& running,
                         HANDLE stopEvent, Hooks hooks)
    : options_(options), notifyQueue_(queue), running_(running), stopEvent_(stopEvent), hooks_(std::move(hooks)) {}

void AccessLogin::setEndpoint(const std::string& accessUrl, const std::string& serverKey) {
  Lock lock(mutex_);
  serverUrl_ = accessUrl;
  serverKey_ = serverKey;
}

void AccessLogin::resetState() {
  Lock lock(mutex_);
  connecting_ = false;
  uid_ = 0;
  loggedIn_ = false;
  kiv::wipeString(loginAnswer_);
}

// The application writes these on its own thread while the login thread may
// read them, so both sides go through the lock.
void AccessLogin::setServerList(const std::vector<std::string>& list) {
  Lock lock(mutex_);
  lastServerList_ = serverList_;
  serverList_ = list;
}

void AccessLogin::setUser(const std::string& token, int64_t uid) {
  Lock lock(mutex_);
  kiv::wipeString(token_);
  token_ = token;
  uid_ = uid;
}

bool AccessLogin::waitForRoundEnd(const RoundRef& round, DWORD ms) {
  HANDLE events[] = {stopEvent_, round->cancelEvent()};
  return WaitForMultipleObjects(2, events, FALSE, ms) != WAIT_TIMEOUT || roundOver(round);
}

bool AccessLogin::waitUntil(const RoundRef& round, uint64_t atMs) {
  // In steps, so that a clock driven by hand is followed as well as the real one.
  for (;;) {
    uint64_t now = hooks_.nowMs();
    if (now >= atMs) return roundOver(round);
    uint64_t left = atMs - now;
    if (waitForRoundEnd(round, DWORD(left < options_.keepAlivePollMs ? left : options_.keepAlivePollMs))) return true;
  }
}

void AccessLogin::connect(uint64_t delayMs) {
  Lock lock(mutex_);
  startRound(delayMs);
}

void AccessLogin::startRound(uint64_t delayMs) {
  if (connecting_ || token_.empty() || !running_) return;
  // A keep-alive of an earlier login ends, and a late close of that session
  // starts nothing.
  keepAliveTag_.clear();
  std::string candidates = kiv::joinNonEmpty(serverList_);
  if (candidates.empty()) candidates = mappedServerList();
  std::vector<std::string> list;
  kiv::splitString(candidates, ',', list);
  serverList_ = list;
  try {
    RoundRef round = std::make_shared<Round>(delayMs == 0 ? 0 : hooks_.nowMs() + delayMs);
    ++loginThreads_;
    try {
      hooks_.startThread([this, round] { loginLoop(round); });
    } catch (...) {
      --loginThreads_;
      throw;
    }
    round_ = round;
    connecting_ = true;
  } catch (const std::exception& e) {
    log(std::string("connect: ") + e.what());
  }
}

bool AccessLogin::restart(const std::string& tag, uint64_t delayMs, bool endIt) {
  Session ended;
  {
    Lock lock(mutex_);
    // Only the session the login watches matters; one already replaced may
    // still report its end.
    if (keepAliveTag_.empty() || tag != keepAliveTag_) return false;
    keepAliveTag_.clear();
    if (endIt) {
      ended = std::move(session_);
      loggedIn_ = false;
    }
    startRound(delayMs);
  }
  endSession(ended, false);
  return true;
}

void AccessLogin::disconnect(bool closeLive) {
  Session current;
  Session starting;
  {
    Lock lock(mutex_);
    if (round_) round_->cancel();
    round_.reset();
    connecting_ = false;
    loggedIn_ = false;
    kiv::wipeString(loginAnswer_);
    // The keep-alive ends at its next look, and a close notice of the session
    // that follows starts no new round.
    keepAliveTag_.clear();
    current = std::move(session_);
    starting = std::move(startingSession_);
  }
  // A start or a login call waiting on these sessions returns at their end.
  endSession(starting, false);
  endSession(current, closeLive);
}

AccessLogin::Session AccessLogin::takeSession() {
  Lock lock(mutex_);
  return std::move(session_);
}

void AccessLogin::endSession(const Session& session, bool close) {
  if (!session) return;
  // The server learns that the session is over instead of keeping it until it expires.
  if (close) session->closeSession();
  // Unregisters it too: nothing of it is resent any more.
  session->destroy();
}

bool AccessLogin::loggedIn() {
  Lock lock(mutex_);
  return loggedIn_;
}

bool AccessLogin::connecting() {
  Lock lock(mutex_);
  return connecting_;
}

std::string AccessLogin::loggedInTag() {
  Lock lock(mutex_);
  return loggedIn_ ? keepAliveTag_ : std::string();
}

std::vector<std::string> AccessLogin::serverList() {
  Lock lock(mutex_);
  return serverList_;
}

std::vector<std::string> AccessLogin::lastServerList() {
  Lock lock(mutex_);
  return lastServerList_;
}

std::string AccessLogin::keepAliveTag() {
  Lock lock(mutex_);
  return keepAliveTag_;
}

AccessLogin::Session AccessLogin::session() {
  Lock lock(mutex_);
  return session_;
}

AccessLogin::Session AccessLogin::liveSession(const std::string& tag) {
  Lock lock(mutex_);
  if (!loggedIn_ || tag.empty() || keepAliveTag_ != tag) return Session();
  return session_;
}

// mutex_ held.
std::string AccessLogin::mappedServerList() {
  std::string key = serverUrl_.compare(0, sizeof(kUdpPrefix) - 1, kUdpPrefix) == 0 ? serverUrl_ : kUdpPrefix + serverUrl_;
  kiv::AllotDnsMapping& mapping = options_.mapping != nullptr ? *options_.mapping : kiv::AllotDnsMapping::getInstance();
  std::string joined = kiv::joinNonEmpty(mapping.getServerList(key));
  return joined.empty() ? serverUrl_ : joined;
}

void AccessLogin::loginLoop(const RoundRef& round) {
  struct ThreadCount {
    std::atomic<int>& count;
    ~ThreadCount() { --count; }
  } counted{loginThreads_};
  {
    Lock lock(mutex_);
    // Disconnected before the thread ran.
    if (round_ != round) return;
    kiv::wipeString(loginAnswer_);
    loggedIn_ = false;
  }
  bool succeeded = false;
  if (round->notBeforeMs == 0 || !waitUntil(round, round->notBeforeMs)) {
    while (!roundOver(round)) {
      try {
        succeeded = loginOnce(round);
      } catch (const std::exception& e) {
        log(std::string("login round failed: ") + e.what());
        succeeded = false;
      }
      if (succeeded || waitForRoundEnd(round, options_.loginRetryMs)) break;
    }
  }

  LoginEvent event;
  std::string tag;
  {
    Lock lock(mutex_);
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
    kiv::wipeString(loginAnswer_);
  }
  if (!event.answered) return;
  reportLogin(hooks_.protocol(), event);
  if (event.ret != kAccessLoginOk) return;
  {
    Lock lock(mutex_);
    // A close of this session reported meanwhile has already started the
    // next round, which owns the login state now; a disconnect has ended it.
    if (roundOver(round) || tag.empty() || keepAliveTag_ != tag) return;
    loggedIn_ = true;
  }
  hooks_.loggedIn(tag);
}

bool AccessLogin::loginOnce(const RoundRef& round) {
  for (const std::string& entry : serverList()) {
    if (roundOver(round)) return false;
    std::string host;
    int port = options_.defaultPort;
    if (!kiv::parseHostPort(entry, host, port)) {
      log("server entry \"" + entry + "\" skipped: no UDP server");
      continue;
    }
    if (login(host, port, round)) return true;
    if (port != options_.fallbackPort && !roundOver(round) && login(host, options_.fallbackPort, round)) return true;
  }
  std::vector<std::string> fresh;
  Lock lock(mutex_);
  kiv::splitString(mappedServerList(), ',', fresh);
  if (!roundOver(round) && !kiv::sameServerList(fresh, serverList_)) {
    lastServerList_ = serverList_;
    serverList_ = fresh;
  }
  return false;
}

AccessLogin::Session AccessLogin::replaceSession(const Session& session, const RoundRef& round) {
  Lock lock(mutex_);
  if (startingSession_ == session) startingSession_.reset();
  if (roundOver(round)) return session;
  Session previous = std::move(session_);
  session_ = session;
  return previous;
}

bool AccessLogin::login(const std::string& host, int port, const RoundRef& round) {
  std::string serverKey;
  {
    Lock lock(mutex_);
    if (token_.empty() || roundOver(round)) return false;
    serverKey = serverKey_;
  }
  const std::string where = host + ":" + std::to_string(port);
  if (port <= 0 || port > 65535) {
    log(host + " has no usable port (" + std::to_string(port) + ")");
    return false;
  }
  if (std::shared_ptr<kiv::IUdpAccessClientProtocol> receiver = hooks_.protocol()) {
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
  session->setLogCallback(options_.sessionLog ? options_.sessionLog : kiv::LogLineCallback(kiv::discardLogLine));
  // Its failure notices are checked with the server before they count.
  session->reportFailNotices();
  {
    Lock lock(mutex_);
    // Disconnected while the application heard of the attempt: none is made.
    if (roundOver(round)) return false;
    kiv::wipeString(loginAnswer_);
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
      Lock lock(mutex_);
      if (keepAliveTag_ == session->connUuid()) keepAliveTag_.clear();
    }
    ResendPacketSessionMgr::getInstance().UnRegistConnect(session);
    log("no session with " + where);
    return false;
  }

  std::string request = buildLoginRequest();
  std::string answer;
  bool answered = false;
  try {
    answer = session->sendRpc(kLoginMethod, request, options_.loginCallTimeoutMs);
    answered = true;
  } catch (const KivException& e) {
    log("login on " + where + " failed, code " + std::to_string(e.getCode()));
  } catch (const std::exception& e) {
    log("login on " + where + " failed: " + e.what());
  }
  // The request carries the token.
  kiv::wipeString(request);
  if (!answered) return false;
  // An answer that is not a login response tells nothing about the login:
  // the attempt failed, whatever fields it happened to carry.
  com::kiv::im::proto::DevUserLoginResponse response;
  if (!response.ParseFromString(answer)) {
    log("login answer of " + where + " does not parse (" + std::to_string(answer.size()) + " bytes)");
    kiv::wipeString(answer);
    return false;
  }
  {
    Lock lock(mutex_);
    if (roundOver(round)) {
      kiv::wipeString(answer);
      return false;
    }
    loginAnswer_ = std::move(answer);
  }
  try {
    session->setRelSessionMgr();
  } catch (const std::exception& e) {
    log("login on " + where + " failed: " + e.what());
    return false;
  }
  return true;
}

std::string AccessLogin::buildLoginRequest() {
  com::kiv::im::proto::DevUserLoginRequest request;
  {
    Lock lock(mutex_);
    request.set_uid(uid_);
    request.set_token(token_);
  }
  kiv::fillClientInfo(request.mutable_client_info());
  request.set_seq(nextLoginSeq());
  std::string bytes = serializeMessage(request);
  // The message's own copy of the token goes with it.
  kiv::wipeString(*request.mutable_token());
  return bytes;
}
