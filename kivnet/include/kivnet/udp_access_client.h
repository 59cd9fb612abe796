// The process-wide client of the tunnel access servers. Given the chosen
// cluster's servers and the user, it opens a session to the first server
// that answers, logs in on it with the call "qauth", reports the result to
// the application, and from then on carries the tunnel: the application
// installs its packet receiver as the session's data channel and sends every
// packet of the virtual adapter through sendTunnelPacket. When the live
// session ends (the server closes it, or it stops answering), the client logs
// in again on a new one, after a back-off that grows with each loss, until
// the application disconnects it. A session-failed notice from the server is
// checked with the server first (by the session).
//
// A coordinator of parts: AccessLogin (the login rounds, the candidate
// servers and the live session), AccessSessionWatch (the keep-alive and the
// login after a confirmed loss) and ThreadGroup (its
// threads and their stop event). It runs the notification thread, dispatches
// its records to the parts, and keeps the application's receivers.
// Threads: the application's (the public operations), the notification
// thread, the keep-alive threads (inside AccessSessionWatch), the login
// thread (inside AccessLogin).
// Lock order: mutex_ is a leaf: no part and no session is called while it is
// held. A part's lock comes before a session's; no two parts' locks are held
// together. Sessions never call the client: their notices come through
// notifyQueue_. The application's callbacks run without any of these locks.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivnet/access_login.h"
#include "kivnet/access_session_watch.h"
#include "kivnet/blocking_queue.h"
#include "kivnet/callbacks.h"
#include "kivnet/library_log.h"
#include "kivnet/session_config.h"
#include "kivnet/thread_group.h"

namespace kiv {
class AllotDnsMapping;
namespace udpcomm {
class UdpClientSession;
}
}  // namespace kiv

// The login's timings and the outside objects it consults. The defaults are
// the program's; tests shorten them or drive the clock themselves.
struct UdpAccessClientOptions {
  int loginCallTimeoutMs = 5000;
  int pingTimeoutMs = 10000;
  int pingIntervalSec = 30;
  // Pings are never sent closer together than this (strictly more).
  int64_t minPingGapSec = 2;
  DWORD keepAlivePollMs = 100;
  DWORD loginRetryMs = 1000;
  // Port of an entry that names none, and the port every failed server is
  // tried on once more.
  int defaultPort = 443;
  int fallbackPort = 53;
  // Milliseconds that only move forward: the login's back-off and the
  // keep-alive, and the client's sessions (their resends and the checks of
  // session-failed notices). Empty: the system's tick count.
  std::function<uint64_t()> nowMs;
  // Where candidate servers are looked up; null: the process's mapping.
  kiv::AllotDnsMapping* mapping = nullptr;
  // Receives the client's error lines; empty: the debugger output.
  kiv::LogLineCallback log;
  // Receives the sessions' own lines; empty: they are discarded.
  kiv::LogLineCallback sessionLog;
};

// What "qauth" answers with; 0 accepts the login.
constexpr int kAccessLoginOk = 0;
// What sendTunnelPacket answers, whatever became of the packet.
constexpr int kTunnelPacketResult = 0x40000;

class UdpAccessClient : public std::enable_shared_from_this<UdpAccessClient> {
 public:
  // Made on first use. Its threads hold references to it, so it outlives
  // them however the process ends.
  static std::shared_ptr<UdpAccessClient> getInstance();

  // The process uses getInstance; tools and tests may make their own (and
  // end them with shutdown).
  UdpAccessClient();
  UdpAccessClient(const UdpAccessClient&) = delete;
  UdpAccessClient& operator=(const UdpAccessClient&) = delete;

  // Before start.
  void configure(const UdpAccessClientOptions& options);

  // `accessUrl` is the tunnel access endpoint (udp://host:443), `serverKey`
  // the service's 32-byte public key. The first call starts the notification
  // thread; it does not connect. Returns true; false after shutdown, which
  // nothing undoes.
  bool start(const std::string& accessUrl, const std::string& serverKey,
             std::shared_ptr<kiv::IUdpAccessClientProtocol> protocol);

  // The candidate servers for the next connect; the list they replace is
  // kept as the last list.
  void setServerList(const std::vector<std::string>& list);
  // The user the next login carries; a login needs a token.
  void setUser(const std::string& token, int64_t uid);
  void setPingIntervalSec(int seconds);
  // The interface (its index) the sessions' datagrams leave by from their next
  // socket on, whatever the routing table says: the physical network's, so
  // that a datagram to a server is never routed into the tunnel it carries,
  // even while no route to the server is there. A session follows a new one
  // at its next key exchange or address change (resetNet). 0: as the routing
  // table says.
  void setUnicastInterface(uint32_t ifIndex) { login_.setUnicastInterface(ifIndex); }

  // Starts a login round unless one runs or there is no token.
  void connect();
  // Ends the login: a running round stops before its next attempt (its
  // session is destroyed, which ends a wait for the server), the keep-alive
  // stops, and the session is closed and destroyed. Returns at once; a round's
  // thread that is still inside a callback ends by itself and changes nothing
  // any more. The next connect starts afresh.
  void disconnect();
  // Installs the application's packet receiver on the current session.
  void startDataChannel(std::shared_ptr<kiv::IAccessDataChannelProtocol> receiver);
  // Sends one packet of the virtual adapter; kTunnelPacketResult always.
  int sendTunnelPacket(const std::string& packet);
  // The packets the adapter had ready together, in order, as one batch; kTunnelPacketResult always.
  int sendTunnelPackets(const std::string* packets, size_t count);
  // The same, taking the packets' bytes instead of copying them: each string is left empty.
  int handOverTunnelPackets(std::string* packets, size_t count);

  // Ends every thread and the session.
  void shutdown();

  // --- state, for the facade's logging and for tests ---

  bool loggedIn() { return login_.loggedIn(); }
  bool connecting() { return login_.connecting(); }
  // Login threads that have not ended yet, cancelled ones included.
  int loginThreads() const { return login_.loginThreads(); }
  // Waits up to `timeoutMs` until every login thread, cancelled ones
  // included, has left its round; true when none is left.
  bool waitLoginThreadsEnded(DWORD timeoutMs) const { return login_.waitLoginThreadsEnded(timeoutMs); }
  std::vector<std::string> serverList() { return login_.candidates().list(); }
  std::vector<std::string> lastServerList() { return login_.candidates().lastList(); }
  std::string keepAliveTag() { return login_.keepAliveTag(); }
  std::shared_ptr<kiv::udpcomm::UdpClientSession> session() { return login_.session(); }
  // Pings the keep-alive has sent, and its looks at the session.
  uint64_t pingsSent() const { return watch_.pingsSent(); }
  uint64_t keepAliveLooks() const { return watch_.looks(); }
  // The checks of session-failed notices on every session the client made.
  kiv::udpcomm::FailNoticeStats failNotices() const { return login_.failNotices(); }

 private:
  using Session = std::shared_ptr<kiv::udpcomm::UdpClientSession>;
  // Calls send(session) with the current session, when there is one and count is not 0.
  template <class Send>
  int toSession(size_t count, Send&& send);

  void notifyLoop();
  std::shared_ptr<kiv::IUdpAccessClientProtocol> protocol();
  uint64_t nowMs();
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Written by configure before start only; read by every thread after.
  UdpAccessClientOptions options_;
  // Set by the first start; cleared by shutdown.
  std::atomic<bool> running_{false};
  kiv::BlockingQueue<kiv::udpcomm::SessionNotify> notifyQueue_;
  kiv::ThreadGroup threads_;

  std::mutex mutex_;
  bool inited_ = false;                                       // guarded by mutex_
  std::shared_ptr<kiv::IUdpAccessClientProtocol> protocol_;   // guarded by mutex_
  std::shared_ptr<kiv::KivDataChannelBase> dataChannel_;      // guarded by mutex_

  AccessLogin login_;
  AccessSessionWatch watch_;
};
