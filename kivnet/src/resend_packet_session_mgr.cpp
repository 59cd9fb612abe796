/*
 * Keeps the client sessions in a registry under their connUuid and runs one background thread that
 * gives them a resend pass at a fixed interval. Regist starts that thread if need be and adds a
 * session; UnRegistConnect takes it out again. mutex_ guards the registry, the thread handle and
 * both state flags. The loops copy the shared pointers under it and call the sessions after
 * releasing it, so a slow session does not block the registry and one unregistered meanwhile stays
 * alive until its pass is over.
 */
#include <winsock2.h>

#include "kivnet/resend_packet_session_mgr.h"

#include <stdexcept>
#include <vector>

#include "kivnet/mutex_lock.h"
#include "kivnet/session_socket.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr DWORD kStopWaitMs = 2000;

// Stops the resend thread when static objects are destroyed at exit, so that
// no pass runs into an owner that is already gone.
struct ExitStop {
  ResendPacketSessionMgr* manager;
  ~ExitStop() { manager->stop(); }
};

}  // namespace

ResendPacketSessionMgr& ResendPacketSessionMgr::getInstance() {
  static ResendPacketSessionMgr* instance = new ResendPacketSessionMgr();  // never freed: threads may outlive statics
  // Constructed once, at the first call; its destructor runs at exit and ends the thread, while
  // the manager itself stays valid.
  static ExitStop exitStop{instance};
  (void)exitStop;
  return *instance;
}

ResendPacketSessionMgr::ResendPacketSessionMgr() : mutex_(CreateMutexW(nullptr, FALSE, nullptr)) {
  if (mutex_ == nullptr) throw std::runtime_error("ResendPacketSessionMgr: cannot create its mutex");
}

void ResendPacketSessionMgr::Start() {
  MutexLock lock(mutex_);
  // stopped_ is final: a Regist after stop() still adds its session, but no thread starts again.
  if (started_ || stopped_) return;
  thread_ = CreateThread(nullptr, 0, &ResendPacketSessionMgr::resendThread, this, 0, nullptr);
  // started_ stays false after a failed start, so the next Regist tries again.
  if (thread_ == nullptr) return;
  started_ = true;
}

bool ResendPacketSessionMgr::running() {
  MutexLock lock(mutex_);
  return started_;
}

void ResendPacketSessionMgr::stop() {
  HANDLE thread;
  {
    MutexLock lock(mutex_);
    stopped_ = true;
    started_ = false;
    // The handle is taken out under the lock, so a second stop() finds null and neither waits on
    // it nor closes it again.
    thread = thread_;
    thread_ = nullptr;
  }
  if (thread != nullptr) {
    // Waited for without the lock, because the loop needs mutex_ to see that started_ is false.
    // The wait is bounded, so a long pass cannot hold up the exit for more than 2000 ms.
    WaitForSingleObject(thread, kStopWaitMs);
    CloseHandle(thread);
  }
}

void ResendPacketSessionMgr::Regist(const std::shared_ptr<UdpClientSession>& session) {
  if (!session) return;
  Start();
  session->log("Regist connUuid=%s\n", session->connUuid().c_str());
  MutexLock lock(mutex_);
  registry_.emplace(session->connUuid(), session);
}

void ResendPacketSessionMgr::UnRegistConnect(const std::shared_ptr<UdpClientSession>& session) {
  if (session) UnRegistConnect(session->connUuid());
}

void ResendPacketSessionMgr::UnRegistConnect(const std::string& connUuid) {
  // The last reference may go with the entry: the session is then destroyed
  // after this lock has been released, not under it.
  std::shared_ptr<UdpClientSession> removed;
  {
    MutexLock lock(mutex_);
    auto it = registry_.find(connUuid);
    if (it == registry_.end()) return;
    removed = std::move(it->second);
    registry_.erase(it);
  }
}

bool ResendPacketSessionMgr::isRegistered(const std::string& connUuid) {
  MutexLock lock(mutex_);
  return registry_.count(connUuid) != 0;
}

bool ResendPacketSessionMgr::startConnectReadLoop(const std::string& connUuid,
                                                  const std::shared_ptr<SessionSocket>& socket, bool isIPv4) {
  std::shared_ptr<UdpClientSession> session;
  {
    MutexLock lock(mutex_);
    auto it = registry_.find(connUuid);
    if (it == registry_.end()) return false;
    session = it->second;
  }
  session->log("startConnectReadLoop,connId=%s,fd=%llu\n", connUuid.c_str(), (unsigned long long)socket->socket());
  return SessionSocket::startReader(socket, session);
}

DWORD WINAPI ResendPacketSessionMgr::resendThread(LPVOID parameter) {
  static_cast<ResendPacketSessionMgr*>(parameter)->doResendPackLoop();
  return 0;
}

void ResendPacketSessionMgr::followLocalAddresses() {
  std::vector<std::shared_ptr<UdpClientSession>> sessions;
  {
    MutexLock lock(mutex_);
    for (auto& entry : registry_) sessions.push_back(entry.second);
  }
  for (auto& session : sessions) session->networkChanged();
}

void ResendPacketSessionMgr::doResendPackLoop() {
  for (;;) {
    Sleep(kResendPassIntervalMs);
    std::vector<std::shared_ptr<UdpClientSession>> sessions;
    {
      MutexLock lock(mutex_);
      // A stop is noticed only here, after the sleep and any pass still running.
      if (!started_) break;
      sessions.reserve(registry_.size());
      for (auto& entry : registry_) sessions.push_back(entry.second);
    }
    if (sessions.empty()) continue;
    for (auto& session : sessions) {
      // Caught per session, so that one that throws neither ends the thread nor costs the others
      // their pass.
      try {
        // Each session on its own clock (a test may give one its own).
        session->reSendOutPacktes(session->nowMs(), kResendPassBudget);
      } catch (const std::exception& e) {
        session->log("reSendOutPacktes throwed unkown exception: %s\n", e.what());
      } catch (...) {
        session->log("reSendOutPacktes throwed unkown exception\n");
      }
    }
  }
}

}  // namespace udpcomm
}  // namespace kiv
