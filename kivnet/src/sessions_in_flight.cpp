#include <winsock2.h>

#include "kivnet/sessions_in_flight.h"

#include <algorithm>
#include <stdexcept>

#include "kivnet/mutex_lock.h"
#include "kivnet/udp_client_session.h"

namespace kiv {

SessionsInFlight::SessionsInFlight() : mutex_(CreateMutexW(nullptr, FALSE, nullptr)) {
  if (!mutex_) throw std::runtime_error("SessionsInFlight: cannot create its mutex");
}

void SessionsInFlight::hold(const Session& session) {
  {
    MutexLock lock(mutex_);
    if (!stopped_) {
      held_.push_back(session);
      return;
    }
  }
  session->destroy();
}

void SessionsInFlight::letGo(const Session& session) {
  MutexLock lock(mutex_);
  held_.erase(std::remove(held_.begin(), held_.end(), session), held_.end());
}

void SessionsInFlight::stop() {
  std::vector<Session> held;
  {
    MutexLock lock(mutex_);
    stopped_ = true;
    held.swap(held_);
  }
  // Outside the lock: destroy waits for the session's readers.
  for (const Session& session : held) session->destroy();
}

}  // namespace kiv
