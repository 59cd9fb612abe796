// The sessions an owner's thread is starting or calling through, so that a
// stop asked from another thread ends them (destroys them): their start and
// their waiting calls then return at once instead of waiting out their
// time-outs, and the owner's thread can be joined promptly. The one way every
// owner (the RPC proxy's connect thread, the allocation worker, the access
// client's login) ends what its stop waits on.
//
// Threads: the owner's threads hold and let go; any thread stops. Lock: its
// own, a leaf; no session call is made while it is held.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace kiv {

namespace udpcomm {
class UdpClientSession;
}

class SessionsInFlight {
 public:
  using Session = std::shared_ptr<udpcomm::UdpClientSession>;

  // Keeps `session` until let go. After a stop it is destroyed at once, so
  // that a start made on it fails without waiting.
  void hold(const Session& session);
  void letGo(const Session& session);
  // Destroys the sessions held now and every one held from now on.
  void stop();

 private:
  std::mutex mutex_;
  bool stopped_ = false;       // guarded by mutex_
  std::vector<Session> held_;  // guarded by mutex_
};

}  // namespace kiv
