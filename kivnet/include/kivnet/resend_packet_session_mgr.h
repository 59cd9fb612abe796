// The process-wide registry of live sessions and the one resend thread that
// serves them all (a pass every 30 ms), and the starter of socket readers.
//
// The instance is made on first use and deliberately never destroyed, so
// that a reader or a session that ends late at process exit never reaches a
// freed registry; its resend thread is stopped and joined at exit instead.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

namespace kiv {
namespace udpcomm {

class SessionSocket;
class UdpClientSession;

constexpr int kResendPassBudget = 104857;
constexpr DWORD kResendPassIntervalMs = 30;

class ResendPacketSessionMgr {
 public:
  static ResendPacketSessionMgr& getInstance();

  // Starts the resend thread once (not after stop).
  void Start();
  // Starts, then registers the session under its connUuid (an existing entry stays).
  void Regist(const std::shared_ptr<UdpClientSession>& session);
  void UnRegistConnect(const std::shared_ptr<UdpClientSession>& session);
  void UnRegistConnect(const std::string& connUuid);
  bool isRegistered(const std::string& connUuid);

  // A read thread on the socket for the registered session; false (and no
  // thread) when the session is not registered.
  bool startConnectReadLoop(const std::string& connUuid, const std::shared_ptr<SessionSocket>& socket, bool isIPv4);

  // The system's network changed: every registered session looks where it should send from
  // (UdpClientSession::networkChanged), on the caller's thread, with no lock of this held.
  void followLocalAddresses();
  // Ends the resend thread and waits for it; later Start calls do nothing.
  void stop();
  bool running();

 private:
  ResendPacketSessionMgr();
  ~ResendPacketSessionMgr() = delete;

  static DWORD WINAPI resendThread(LPVOID parameter);
  void doResendPackLoop();

  HANDLE mutex_;
  std::map<std::string, std::shared_ptr<UdpClientSession>> registry_;
  bool started_ = false;
  bool stopped_ = false;
  HANDLE thread_ = nullptr;
};

}  // namespace udpcomm
}  // namespace kiv
