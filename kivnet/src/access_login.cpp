#include <winsock2.h>

#include "kivnet/access_login.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "kivnet/access_login_request.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/library_log.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/service_session.h"
#include "kivnet/udp_access_client.h"
#include "kivnet/udp_client_session.h"
#include "kivnet/wipe_string.h"
#include "udplogin.pb.h"

using kiv::udpcomm::KivException;
using kiv::udpcomm::ResendPacketSessionMgr;
using Lock = std::lock_guard<std::mutex>;

namespace {

const char kUdpPrefix[] = "udp://";
const char kLoginMethod[] = "qauth";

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

AccessLogin::AccessLogin(const UdpAccessClientOptions& options,
                         kiv::BlockingQueue<kiv::udpcomm::SessionNotify>& queue, const std::atomic<bool>& running,
                         HANDLE stopEvent, Hooks hooks)
    : options_(options), notifyQueue_(queue), running_(running), stopEvent_(stopEvent), hooks_(std::move(hooks)) {}

void AccessLogin::setEndpoint(const std::string& accessUrl, const std::string& serverKey, bool reset) {
  candidates_.setEndpoint(accessUrl, options_.mapping);
  Lock lock(mutex_);
  serverKey_ = serverKey;
  if (!reset) return;
  connecting_ = false;
  uid_ = 0;
  loggedIn_ = false;
  kiv::wipeString(loginAnswer_);
}

// The application writes the user on its own thread while the login thread
// reads it, so both sides go through the lock.
void AccessLogin::setUser(const std::string& token, int64_t uid) {
  Lock lock(mutex_);
  kiv::wipeString(token_);
  token_ = token;
  uid_ = uid;
}

void AccessLogin::connect() {
  Lock lock(mutex_);
  startRound(0, 0);
}

bool AccessLogin::mayStartRound() const { return !connecting_ && !token_.empty() && running_; }

void AccessLogin::startRound(uint64_t fromMs, uint64_t delayMs) {
  if (!mayStartRound()) return;
  // A keep-alive of an earlier login ends, and a late close of that session
  // starts nothing.
  keepAliveTag_.clear();
  candidates_.prepareRound();
  try {
    RoundRef round = std::make_shared<AccessLoginRound>(fromMs, delayMs, running_, stopEvent_);
    loginThreads_.add(1);
    try {
      hooks_.startThread([this, round] { loginLoop(round); });
    } catch (...) {
      loginThreads_.add(-1);
      throw;
    }
    round_ = round;
    connecting_ = true;
  } catch (const std::exception& e) {
    log(std::string("connect: ") + e.what());
  }
}

bool AccessLogin::restart(const std::string& tag, const std::function<uint64_t(uint64_t nowMs)>& delayAfterLoss) {
  Session ended;
  {
    Lock lock(mutex_);
    // Only the session the login watches matters; one already replaced may
    // still report its end.
    if (keepAliveTag_.empty() || tag != keepAliveTag_) return false;
    keepAliveTag_.clear();
    ended = std::move(session_);
    loggedIn_ = false;
    if (round_) {
      round_->cancel();
      round_.reset();
      connecting_ = false;
    }
    // A loss that starts no round (no token, the client stops) costs no back-off either.
    if (mayStartRound()) {
      uint64_t now = hooks_.nowMs();
      startRound(now, delayAfterLoss(now));
    }
  }
  endSession(ended, false);
  return true;
}

void AccessLogin::disconnect(bool closeLive) {
  Session current;
  std::shared_ptr<kiv::SessionsInFlight> starting = std::make_shared<kiv::SessionsInFlight>();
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
    starting_.swap(starting);
  }
  // A start or a login call waiting on these sessions returns at their end.
  starting->stop();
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

void AccessLogin::loginLoop(const RoundRef& round) {
  struct ThreadCount {
    kiv::WaitableCount& count;
    ~ThreadCount() { count.add(-1); }
  } counted{loginThreads_};
  {
    Lock lock(mutex_);
    // Disconnected before the thread ran.
    if (round_ != round) return;
    kiv::wipeString(loginAnswer_);
    loggedIn_ = false;
  }
  // Told before the round waits out a back-off: the tunnel carries nothing meanwhile.
  announceLogin();
  bool announced = true;
  bool succeeded = false;
  if (!round->waitForStart(hooks_.nowMs, options_.keepAlivePollMs)) {
    while (!round->over()) {
      try {
        succeeded = candidates_.tryEach(
            options_.defaultPort, options_.fallbackPort,
            [this, &round, &announced](const std::string& host, int port) {
              return login(host, port, round, std::exchange(announced, false));
            },
            [&round] { return round->over(); }, [this](const std::string& line) { log(line); });
      } catch (const std::exception& e) {
        log(std::string("login round failed: ") + e.what());
        succeeded = false;
      }
      if (succeeded || round->waitForEnd(options_.loginRetryMs)) break;
    }
  }
  finishRound(round, succeeded);
}

void AccessLogin::finishRound(const RoundRef& round, bool succeeded) {
  LoginEvent event;
  std::string tag;
  {
    Lock lock(mutex_);
    // A round that was ended leaves the client as disconnect (or the next
    // round) made it.
    if (round_ != round || round->over()) return;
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
      tag = keepAliveTag_;
    }
    kiv::wipeString(loginAnswer_);
  }
  if (!event.answered) return;
  for (const std::string& entry : candidates_.list()) event.srvIPArray.push_back(withoutUdpPrefix(entry));
  reportLogin(hooks_.protocol(), event);
  if (event.ret != kAccessLoginOk) return;
  // Read before the lock: a loss, timed under it later, reads a later time.
  const uint64_t upMs = hooks_.nowMs();
  {
    Lock lock(mutex_);
    // A disconnect has ended the round.
    if (round->over()) return;
    // A close of this session reported meanwhile has already started the
    // next round, which owns the login state now.
    if (tag.empty() || keepAliveTag_ != tag) {
      tag.clear();
    } else {
      loggedIn_ = true;
      hooks_.up(upMs);
    }
  }
  // The success just reported may have reached the application after that
  // round told it of its login: it hears of it again.
  if (tag.empty()) announceLogin();
  else hooks_.loggedIn(tag);
}

AccessLogin::Session AccessLogin::startSession(const std::string& host, int port, const std::string& serverKey,
                                               const RoundRef& round) {
  // On the client's clock, so that its checks and the logins they lead to keep one time.
  Session session = kiv::makeServiceSession(serverKey, host, port, options_.sessionLog, options_.nowMs,
                                            [ifIndex = unicastInterface_] { return ifIndex->load(); });
  session->countFailNoticesIn(failNotices_);
  std::shared_ptr<kiv::SessionsInFlight> starting;
  {
    Lock lock(mutex_);
    // Disconnected while the application heard of the attempt: none is made.
    if (round->over()) return nullptr;
    kiv::wipeString(loginAnswer_);
    keepAliveTag_ = session->connUuid();
    starting = starting_;
  }
  // Registered before it is held: a disconnect ends a held session at once, and its end
  // unregisters only what was registered by then.
  ResendPacketSessionMgr::getInstance().Regist(session);
  // Where disconnect finds the session to end it; a disconnect since the look above ends it here.
  starting->hold(session);
  bool started = session->start(&notifyQueue_);
  starting->letGo(session);

  Session previous;
  {
    Lock lock(mutex_);
    if (round->over()) {
      previous = session;
    } else {
      previous = std::move(session_);
      session_ = session;
    }
  }
  if (previous == session) {
    // The round ended while the session started.
    endSession(session, true);
    return nullptr;
  }
  kiv::dropReplacedSession(previous);
  if (started) return session;
  {
    Lock lock(mutex_);
    if (keepAliveTag_ == session->connUuid()) keepAliveTag_.clear();
  }
  ResendPacketSessionMgr::getInstance().UnRegistConnect(session);
  log("no session with " + host + ":" + std::to_string(port));
  return nullptr;
}

void AccessLogin::announceLogin() {
  if (std::shared_ptr<kiv::IUdpAccessClientProtocol> receiver = hooks_.protocol()) {
    try {
      receiver->OnLogining();
    } catch (...) {
      // The application's handler has no say over the library's threads.
    }
  }
}

bool AccessLogin::login(const std::string& host, int port, const RoundRef& round, bool announced) {
  std::string serverKey;
  {
    Lock lock(mutex_);
    if (token_.empty() || round->over()) return false;
    serverKey = serverKey_;
  }
  if (!announced) announceLogin();
  Session session = startSession(host, port, serverKey, round);
  if (!session) return false;

  const std::string where = host + ":" + std::to_string(port);
  int64_t uid;
  std::string token;
  {
    Lock lock(mutex_);
    uid = uid_;
    token = token_;
  }
  std::string request = buildLoginRequest(uid, token);
  kiv::wipeString(token);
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
    if (round->over()) {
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
