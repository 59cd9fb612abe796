// The process-wide client of the tunnel access servers. Given the chosen
// cluster's servers and the user, it opens a session to the first server
// that answers, logs in on it with the call "qauth", reports the result to
// the application, and from then on carries the tunnel: the application
// installs its packet receiver as the session's data channel and sends every
// packet of the virtual adapter through sendTunnelPacket. When the live
// session ends (the server closes it, says it failed, or stops answering the
// keep-alive pings), the client logs in again on a new one, until the
// application disconnects it.
//
// Lock order: the client's mutex before its session's; no session ever takes
// the client's mutex (session notices arrive through the client's queue).
// The application's callbacks run without the client's mutex held.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/blocking_queue.h"
#include "kivnet/callbacks.h"
#include "kivnet/library_log.h"
#include "kivnet/session_config.h"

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
  // Wall-clock milliseconds since 1970; empty: the library's clock.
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
  // Made on first use and never destroyed: its threads hold references to it
  // for the life of the process.
  static std::shared_ptr<UdpAccessClient> getInstance();

  // The process uses getInstance; tools and tests may make their own (and
  // end them with shutdown).
  UdpAccessClient();
  ~UdpAccessClient();
  UdpAccessClient(const UdpAccessClient&) = delete;
  UdpAccessClient& operator=(const UdpAccessClient&) = delete;

  // Before start.
  void configure(const UdpAccessClientOptions& options);

  // `accessUrl` is the tunnel access endpoint (udp://host:443), `serverKey`
  // the service's 32-byte public key. The first call starts the notification
  // thread; it does not connect. Returns true.
  bool start(const std::string& accessUrl, const std::string& serverKey,
             std::shared_ptr<kiv::IUdpAccessClientProtocol> protocol);

  // The candidate servers for the next connect; the list they replace is
  // kept as the last list.
  void setServerList(const std::vector<std::string>& list);
  // The user the next login carries; a login needs a token.
  void setUser(const std::string& token, int64_t uid);
  void setPingIntervalSec(int seconds);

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

  // Ends every thread and the session.
  void shutdown();

  // --- state, for the facade's logging and for tests ---

  bool loggedIn();
  bool connecting();
  // Login threads that have not ended yet, cancelled ones included.
  int loginThreads() const { return loginThreads_.load(); }
  std::vector<std::string> serverList();
  std::vector<std::string> lastServerList();
  std::string keepAliveTag();
  std::shared_ptr<kiv::udpcomm::UdpClientSession> session();

 private:
  using Session = std::shared_ptr<kiv::udpcomm::UdpClientSession>;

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

  // One login round: cancelled by disconnect (or a later connect's
  // disconnect), after which its thread changes nothing of the client's.
  struct LoginRound {
    LoginRound();
    ~LoginRound();
    void cancel();
    std::atomic<bool> cancelled{false};
    HANDLE cancelEvent;
  };
  using Round = std::shared_ptr<LoginRound>;

  // rounds (access_client_round.cpp)
  bool roundOver(const Round& round) const { return !running_ || round->cancelled; }
  // Waits up to `ms`; true when the round is over meanwhile.
  bool waitForRoundEnd(const Round& round, DWORD ms);

  // login (access_client_login.cpp)
  void loginLoop(const Round& round);
  bool loginOnce(const Round& round);
  bool login(const std::string& host, int port, const Round& round);
  std::string buildLoginRequest();
  void reportLogin(const LoginEvent& event);
  void onLogined();
  std::string mappedServerList();
  std::string joinServerList();
  // Installs `session` as the current one unless the round is over; returns
  // the session it replaced, or `session` itself when the round is over.
  Session replaceSession(const Session& session, const Round& round);

  // keep-alive (access_client_keepalive.cpp)
  void startKeepAlive();
  void keepAliveLoop(const std::string& tag);
  Session sendPing();

  // threads, notices and log (udp_access_client.cpp)
  void notifyLoop();
  void startThread(std::function<void()> body);
  // Waits up to `ms`; true when the client is being shut down.
  bool waitForStop(DWORD ms);
  static void endSession(const Session& session, bool close);
  std::shared_ptr<kiv::IUdpAccessClientProtocol> protocol();
  uint64_t nowMs();
  int64_t nowSec() { return int64_t(nowMs() / 1000); }
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  HANDLE mutex_;
  std::string serverUrl_;
  std::string serverKey_;
  std::vector<std::string> serverList_;
  std::vector<std::string> lastServerList_;
  bool connecting_ = false;
  std::atomic<bool> running_{false};
  bool inited_ = false;
  bool loggedIn_ = false;
  int64_t uid_ = 0;
  std::string token_;
  int64_t lastPingTime_ = 0;
  int pingIntervalSec_ = 30;
  std::string keepAliveTag_;
  Session session_;
  // The session a login attempt is starting, until it becomes session_ or is dropped.
  Session startingSession_;
  // The round that owns connecting_; null when none runs.
  Round round_;
  std::atomic<int> loginThreads_{0};
  kiv::BlockingQueue<kiv::udpcomm::SessionNotify> notifyQueue_;
  // The serialised answer of the last login call; empty before one arrives.
  std::string loginAnswer_;
  std::shared_ptr<kiv::IUdpAccessClientProtocol> protocol_;
  std::shared_ptr<kiv::KivDataChannelBase> dataChannel_;

  UdpAccessClientOptions options_;
  HANDLE stopEvent_;
  std::vector<HANDLE> threads_;
};
