// Brings the tunnel up and down for the main window: the virtual adapter, its reader thread,
// the routes into the tunnel with the DNS block, the access login, and host routes that keep
// the tunnel's own servers outside it. The login's outcome reaches the main window as
// WM_TUNNEL_LOGIN_RESULT, not here. Runs on the UI thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "handles/scoped_handle.h"

struct route_gateway_info;

class TunnelController {
 public:
  static TunnelController& getInstance();

  // Connects through these server URLs. False when nothing could be brought up (a cluster
  // without servers, no usable adapter, a tunnel already open): then nothing is left behind
  // and lastError() tells why, in words for the user.
  bool start(const std::vector<std::string>& serverUrls);
  // Disconnects: ends the access login and its session, removes the host routes that start
  // added, then the rest. Nothing more when idle.
  void stop();

  bool openTunnel();
  void teardown();
  static void onTunPackets(std::string* packets, size_t count);
  void addBypassRoute(const std::string& url);
  void deleteBypassRoute(const std::string& url);
  // Removes the routes an earlier run recorded and could not remove (it was killed); none
  // while the process that recorded them still runs. Call once at start-up, before any
  // connection.
  void removeLeftRoutes();

  // While the tunnel is open the system's route, interface and address changes bring the
  // servers' host routes back in line (repairBypassRoutes, on the UI thread). start begins the
  // watch and teardown ends it; both do nothing more when called again.
  void watchNetwork();
  void unwatchNetwork();
  // Makes each server's host route go through the current default gateway: one the network
  // took away is made again, one through a gateway or interface that is no longer the default
  // one is replaced, both in the record. Nothing while there is no default gateway; the
  // tunnel's own routes and the DNS block are never touched.
  void repairBypassRoutes();

  const std::string& lastError() const { return lastError_; }
  bool tunnelOpen() const { return readerThread.valid(); }

  // The host a server URL names: the text after its last "/", cut before a ":" that follows.
  static std::string bypassHost(const std::string& url);

  ScopedHandle readerThread;

 private:
  TunnelController() = default;
  TunnelController(const TunnelController&) = delete;
  TunnelController& operator=(const TunnelController&) = delete;

  // The system's default gateway outside the tunnel, also kept as the engine's; false when
  // there is none.
  bool currentGateway(route_gateway_info* gateway);
  // The host route for that URL through that gateway, in the record; false when it was not
  // made (already made, refused by the system, or not a numeric address).
  bool addBypassRouteVia(const std::string& url, const route_gateway_info& gateway);

  // The servers' routes now go through another gateway or interface: the access session
  // answers from there.
  void followMovedNetwork();
  // Tells the main window, when one is open, that the network went away or came back.
  static void tellMainWindow(WPARAM kind);

  // The engine's connection state after a failed open: closed and released.
  void releaseEngine();
  // Writes the engine's added routes to the record file next to the executable, under a line
  // that names this process; removes the file when there are none.
  void saveRouteRecord() const;

  struct BypassRoute {
    std::string host;
    uint32_t gateway;
    uint32_t ifIndex;
  };
  // The routes this connection added, so that exactly these are removed again.
  std::vector<BypassRoute> bypassRoutes_;
  std::string lastError_;
  // The network watch: a message-only window on the UI thread and the system's registrations.
  HWND watchWindow_ = nullptr;
  std::vector<HANDLE> networkNotifications_;
  // The last look found no default gateway, and the main window was told so.
  bool networkAway_ = false;
};
