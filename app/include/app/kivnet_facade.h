// The application's doorway into the networking library: starting it, handing it the user,
// passing service calls on, and the two receivers of the library's tunnel events.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/callbacks.h"

// Message to the main window: the tunnel access login's outcome (wParam 1, lParam 0: logged
// in, the data channel attached; wParam 2, lParam the service's result: refused), and each
// login attempt as it begins (wParam 3, lParam 0), which after a lost session means that the
// tunnel is logging in again. The tunnel controller sends the last four, on the UI thread: the
// network is away (no default gateway outside the tunnel, wParam 4) and back with the servers'
// routes while the session is still logged in (wParam 5) or while the tunnel logs in again
// (wParam 6: the new login tells of its outcome); the connection ended because the tunnel's
// own routes could not be made again (wParam 7: the controller has stopped it).
constexpr UINT WM_TUNNEL_LOGIN_RESULT = WM_USER + 3;
constexpr WPARAM kTunnelLoginSucceeded = 1;
constexpr WPARAM kTunnelLoginFailed = 2;
constexpr WPARAM kTunnelLoggingIn = 3;
constexpr WPARAM kTunnelNetworkAway = 4;
constexpr WPARAM kTunnelNetworkBack = 5;
constexpr WPARAM kTunnelNetworkBackLoggingIn = 6;
constexpr WPARAM kTunnelProtectionLost = 7;

// Login events of the tunnel access client, turned into WM_TUNNEL_LOGIN_RESULT.
class IUdpAccessClientProtocoImpl : public kiv::IUdpAccessClientProtocol {
 public:
  void OnNotify(const std::string& method, const std::string& param) override;
  void OnLoginFail(int ret, const std::string& accessSrv, const std::string& externIP, const std::string& ipCountry,
                   const std::string& extraData) override;
  void OnLoginSuccess(const std::string& externIP, const std::vector<std::string>& srvIPArray,
                      const std::string& ipCountry, const std::string& extraData) override;
  void OnLogining() override;
};

// Tunnel packets from the server, written to the virtual adapter. The packets of one receive
// batch are one step of the engine's log, so that their lines go out with one write.
class IAccessDataChannelProtocolImpl : public kiv::IAccessDataChannelProtocol {
 public:
  bool OnRecvPacket(int channelId, const std::string& packet) override;
  void OnRecvBatchBegin() override;
  void OnRecvBatchEnd() override;
  void OnRecvBatchesDone() override;
};

namespace KivNet {

extern std::shared_ptr<IAccessDataChannelProtocolImpl> dataChannelProtocolImpl;
extern std::shared_ptr<IUdpAccessClientProtocoImpl> accessClientProtocolImpl;

// Once, at start-up: the address cache under dbPath, the RPC proxy and the access client.
void initKivNet(const std::string& dbPath, const std::string& devKey);
// Once, when the run ends, before the process exits: ends the library's threads (the access
// client's, the RPC proxy's, the DNS mapping worker and the resend thread) and their sessions.
// A thread left running would go on through the exit, into what it tears down: a proxy that
// reconnects then seals with a crypto library whose state is already freed.
void endKivNet();
void initDNSMapping(const std::string& storePath, const std::string& key);
void setUser(const std::string& token, uint64_t uid);
void asyncCall(const std::string& method, const std::string& param,
               std::shared_ptr<kiv::AsyncRpcCallbackBase> callback);
// The service's 32-byte public key; empty when the compiled-in text is not Base64.
std::string decodeServiceKey();

}  // namespace KivNet
