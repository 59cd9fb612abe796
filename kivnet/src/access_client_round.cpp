// The access client's login rounds as the application starts and ends them:
// connect starts a round on a thread of its own, disconnect ends the round,
// the keep-alive and the session without waiting for the thread.
#include <winsock2.h>

#include <stdexcept>

#include "kivnet/mutex_lock.h"
#include "kivnet/split_string.h"
#include "kivnet/udp_access_client.h"
#include "kivnet/udp_client_session.h"

using kiv::MutexLock;

UdpAccessClient::LoginRound::LoginRound() {
  cancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (cancelEvent == nullptr) throw std::runtime_error("UdpAccessClient: cannot create a login round's event");
}

UdpAccessClient::LoginRound::~LoginRound() { CloseHandle(cancelEvent); }

void UdpAccessClient::LoginRound::cancel() {
  cancelled = true;
  SetEvent(cancelEvent);
}

bool UdpAccessClient::waitForRoundEnd(const Round& round, DWORD ms) {
  HANDLE events[] = {stopEvent_, round->cancelEvent};
  return WaitForMultipleObjects(2, events, FALSE, ms) != WAIT_TIMEOUT || roundOver(round);
}

void UdpAccessClient::connect() {
  MutexLock lock(mutex_);
  if (connecting_ || token_.empty() || !running_) return;
  // A keep-alive of an earlier login ends, and a late close of that session
  // starts nothing.
  keepAliveTag_.clear();
  std::string candidates = joinServerList();
  if (candidates.empty()) candidates = mappedServerList();
  if (candidates.empty()) candidates = serverUrl_;
  std::vector<std::string> list;
  kiv::splitString(candidates, ',', list);
  serverList_ = list;
  auto self = shared_from_this();
  try {
    Round round = std::make_shared<LoginRound>();
    ++loginThreads_;
    try {
      startThread([self, round] { self->loginLoop(round); });
    } catch (...) {
      --loginThreads_;
      throw;
    }
    round_ = round;
    connecting_ = true;
  } catch (const std::exception& e) {
    log("connect: %s", e.what());
  }
}

void UdpAccessClient::disconnect() {
  Session current;
  Session starting;
  {
    MutexLock lock(mutex_);
    if (round_) round_->cancel();
    round_.reset();
    connecting_ = false;
    loggedIn_ = false;
    loginAnswer_.clear();
    // The keep-alive ends at its next look, and a close notice of the session
    // that follows starts no new round.
    keepAliveTag_.clear();
    current = std::move(session_);
    starting = std::move(startingSession_);
  }
  // A start or a login call waiting on these sessions returns at their end.
  endSession(starting, false);
  endSession(current, true);
}

void UdpAccessClient::endSession(const Session& session, bool close) {
  if (!session) return;
  // The server learns that the session is over instead of keeping it until it expires.
  if (close) session->closeSession();
  // Unregisters it too: nothing of it is resent any more.
  session->destroy();
}
