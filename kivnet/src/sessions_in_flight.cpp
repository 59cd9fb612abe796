/*
 * Keeps the sessions that are in flight, so that stop() can destroy the ones still held; a session
 * handed to hold() after that is destroyed at once.
 */
#include <winsock2.h>

#include "kivnet/sessions_in_flight.h"

#include <algorithm>

#include "kivnet/udp_client_session.h"

namespace kiv {

using Lock = std::lock_guard<std::mutex>;

void SessionsInFlight::hold(const Session& session) {
  {
    Lock lock(mutex_);
    if (!stopped_) {
      held_.push_back(session);
      return;
    }
  }
  // Reached only once stopped, with the lock already released, so a slow destroy blocks no other
  // caller.
  session->destroy();
}

void SessionsInFlight::letGo(const Session& session) {
  Lock lock(mutex_);
  held_.erase(std::remove(held_.begin(), held_.end(), session), held_.end());
}

void SessionsInFlight::stop() {
  std::vector<Session> held;
  {
    Lock lock(mutex_);
    stopped_ = true;
    held.swap(held_);
  }
  // Outside the lock: destroy waits for the session's readers.
  for (const Session& session : held) session->destroy();
}

}  // namespace kiv
