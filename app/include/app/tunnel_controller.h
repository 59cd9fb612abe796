// Brings the tunnel up and down for the main window: the virtual adapter, its reader thread,
// the routes into the tunnel with the DNS block, the access login, and host routes that keep
// the tunnel's own servers outside it. The login's outcome reaches the main window as
// WM_TUNNEL_LOGIN_RESULT, not here. Runs on the UI thread; while connected, the engine's
// judgement of the routes runs on a thread of the controller's (TunnelJudgeThread), which hands
// its outcome back through the network watch's window. The routes it makes are the engine's
// to account for (TunOperation::addedRoutes): the servers' routes are read from there and the
// record file written from there, so the three never disagree.
#pragma once

#include <windows.h>
#include <iphlpapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/route_fight.h"
#include "app/tunnel_judge_thread.h"
#include "handles/scoped_handle.h"
#include "tunproxy/log_budget.h"

// The main window's text (in "dlg_main") for a connect refused because the routes or the DNS
// block that keep the traffic inside the tunnel could not be made.
constexpr const wchar_t kTrafficNotKeptInsideKey[] = L"tunnel_protection_failed";
// The same for a connect refused, or a connection ended, because another program's routes take
// the traffic before the tunnel's (or keep removing them).
constexpr const wchar_t kOtherProgramRoutesKey[] = L"other_program_routes";

struct route_gateway_info;

class TunnelController {
 public:
  static TunnelController& getInstance();

  // Connects through these server URLs. False when nothing could be brought up (a cluster
  // without servers, no usable adapter, a tunnel already open) or when a step that keeps the
  // traffic inside the tunnel failed (a server's host route, the routes into the tunnel, the
  // DNS block): then nothing is left behind, the access login has not started, and
  // lastError() tells why.
  bool start(const std::vector<std::string>& serverUrls);
  // Disconnects: ends the access login and its session, removes the host routes that start
  // added, then the rest. Nothing more when idle.
  void stop();

  bool openTunnel();
  void teardown();
  static void onTunPackets(std::string* packets, size_t count);
  // True when the server's host route is in place (added now or by this connection before).
  bool addBypassRoute(const std::string& url);
  // Deletes the routes the engine holds for the URL's host; one that cannot be deleted now
  // stays the engine's (and the record's) for the next try.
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
  // one is replaced, both in the record; each server host once. The tunnel's own routes first
  // (keepTunnelRoutes). No server route while there is no default gateway; the DNS block is
  // never touched.
  void repairBypassRoutes();
  // Makes again the tunnel's own routes that another program removed, in the record. Where
  // they cannot be made, or where they had to be made again more than a few times in a few
  // seconds (the program does not fight another for the table), the connection ends at once
  // and the main window is told (kTunnelProtectionLost), for its traffic would leave outside
  // the tunnel. Then the engine judges whether the tunnel carries the traffic: while the watch
  // runs, off this thread (tunnelJudged takes the outcome); a route that takes some of it past
  // the tunnel ends the connection the same way.
  void keepTunnelRoutes();
  // The judge thread's outcome has come (the watch's window hands it here).
  void tunnelJudged();
  // The system's addresses or routes changed: every session whose socket is not bound where
  // the system now sends from opens one that is, at once rather than at its next send
  // (tunnel_session_interface.cpp).
  void followAddressChange();

  const std::string& lastError() const { return lastError_; }
  // The key of the window's own text for the last refusal, in the user's language; null when
  // lastError() is the text to show.
  const wchar_t* lastErrorKey() const { return lastErrorKey_; }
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

  // The access sessions' datagrams leave by that gateway's interface from their next socket
  // on, whatever the routing table says (tunnel_session_interface.cpp); false when the
  // interface is not known.
  bool keepSessionsOn(const route_gateway_info& gateway);
  // Whether the system would send some server's datagrams out by a network rather than into
  // the tunnel (with no default route, a host route the link kept).
  bool serverPathKept();
  // The servers' routes now go through another gateway or interface: the access session
  // answers from there.
  void followMovedNetwork();
  // Tells the main window, when one is open, that the network went away or came back.
  static void tellMainWindow(WPARAM kind);
  // Whether a route to the server that this program did not make is chosen before its own
  // through that gateway and leads to the network the default route has left (logged when
  // `justMade`). The engine judges the path (TunOperation::serverPath); this is the policy.
  bool routeTakenToLeftNetwork(const std::string& host, uint32_t address, const route_gateway_info& gateway,
                               bool justMade);

  // The engine's connection state after a failed open: closed and released.
  void releaseEngine();
  // Undoes what start made so far and reports why (with the window's text of that key); false.
  bool refuseConnect(const char* why, const wchar_t* key = kTrafficNotKeptInsideKey);
  // Ends the open connection for a reason of the routes and tells the main window.
  void endConnection(const char* why, const wchar_t* key);
  // Ends it because a route that is not the tunnel's takes traffic past it (`taker` names it).
  void endForRouteTaken(const std::string& taker);
  // Counts a making-again of the tunnel's routes; true when there were too many of late. The
  // log line keeps to the program's log budget: the first few, then one a second with a count.
  bool remadeTooOften(const std::vector<std::string>& remade);
  // Deletes the routes the engine holds for that server host; the record follows.
  void deleteServerRoutes(const std::string& host);
  // Writes the engine's added routes to the record file next to the executable, under a line
  // that names this process; removes the file when there are none.
  void saveRouteRecord() const;

  // The fight for the tunnel's routes, counted on the system's tick count.
  RouteFight routeFight_;
  log_budget remadeLines_;
  std::string lastError_;
  const wchar_t* lastErrorKey_ = nullptr;
  // The network watch: a message-only window on the UI thread and the system's registrations,
  // and the thread that judges the routes for it.
  HWND watchWindow_ = nullptr;
  TunnelJudgeThread judge_;
  std::vector<HANDLE> networkNotifications_;
  // The last look found no default gateway, or no server reachable through it, and the main
  // window was told so.
  bool networkAway_ = false;
  // The interface the access sessions keep to (0: none yet).
  uint32_t sessionInterface_ = 0;
  // The gateway and interface the servers' routes went through before the default route moved
  // (host order); 0 while on the network of the connect or back on it.
  uint32_t leftGateway_ = 0;
  uint32_t leftIfIndex_ = 0;
};
