// While the tunnel is open the system tells of its route, interface and address changes on
// threads of its own; they only post a message to a window of the controller's, and the routes
// are put right on the UI thread, where everything else that touches them runs. Changes come
// in bursts (a link that returns brings its addresses, then its routes): the first of a burst
// arms a short timer, and the servers' routes are looked at once when it fires. The tunnel's
// own routes are looked at on every change, at once: while they are away traffic leaves
// outside the tunnel. Whether the system chooses them is judged on a thread of its own, which
// hands its outcome back to the window here.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>

#include "app/app_log.h"
#include "app/tunnel_controller.h"

namespace {

constexpr UINT kNetworkChanged = WM_APP + 1;
// The judge thread has judged the routes (TunnelJudgeThread).
constexpr UINT kTunnelJudged = WM_APP + 2;
constexpr UINT_PTR kSettleTimer = 1;
// Long enough for a burst of one change to arrive whole, short next to the access login's
// retry of a second.
constexpr UINT kSettleMs = 250;
constexpr wchar_t kWatchClass[] = L"BrimselNetworkWatch";

// The system's threads: nothing but a message to the UI thread.
void tellWindow(PVOID window) { PostMessageW(static_cast<HWND>(window), kNetworkChanged, 0, 0); }
VOID WINAPI routeChanged(PVOID window, PMIB_IPFORWARD_ROW2, MIB_NOTIFICATION_TYPE) { tellWindow(window); }
VOID WINAPI interfaceChanged(PVOID window, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) { tellWindow(window); }
VOID WINAPI addressChanged(PVOID window, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE) { tellWindow(window); }

bool settleTimerArmed = false;

LRESULT CALLBACK watchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kNetworkChanged) {
    if (!settleTimerArmed) {
      if (SetTimer(window, kSettleTimer, kSettleMs, nullptr) != 0)
        settleTimerArmed = true;
      else
        APP_LOG(kAppLogError, "[TunnelController] no timer for a network change (error %lu)",
                static_cast<unsigned long>(GetLastError()));
    }
    TunnelController::getInstance().keepTunnelRoutes();
    TunnelController::getInstance().followAddressChange();
    return 0;
  }
  if (message == kTunnelJudged) {
    TunnelController::getInstance().tunnelJudged();
    return 0;
  }
  if (message == WM_TIMER && wParam == kSettleTimer) {
    KillTimer(window, kSettleTimer);
    settleTimerArmed = false;
    TunnelController::getInstance().repairBypassRoutes();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool registerWatchClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = watchWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWatchClass;
    if (RegisterClassExW(&wc) != 0) return true;
    APP_LOG(kAppLogError, "[TunnelController] cannot register the network watch's window class (error %lu)",
            static_cast<unsigned long>(GetLastError()));
    return false;
  }();
  return registered;
}

}  // namespace

// A watch that cannot be set up leaves the routes as the connect made them, as before there
// was one: the connection goes on, and the log says why it will not follow the network.
void TunnelController::watchNetwork() {
  if (watchWindow_ != nullptr || !registerWatchClass()) return;
  networkAway_ = false;
  leftGateway_ = leftIfIndex_ = 0;
  routeFight_.clear();
  watchWindow_ = CreateWindowExW(0, kWatchClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  if (watchWindow_ == nullptr) {
    APP_LOG(kAppLogError, "[TunnelController] cannot make the network watch's window (error %lu)",
            static_cast<unsigned long>(GetLastError()));
    return;
  }
  // Without its thread the routes are judged on this one.
  judge_.start(watchWindow_, kTunnelJudged);
  struct Watch {
    const char* what;
    NETIO_STATUS (*notify)(HWND, HANDLE*);
  };
  static const Watch kWatches[] = {
      {"route", [](HWND w, HANDLE* h) { return NotifyRouteChange2(AF_INET, routeChanged, w, FALSE, h); }},
      {"interface", [](HWND w, HANDLE* h) { return NotifyIpInterfaceChange(AF_INET, interfaceChanged, w, FALSE, h); }},
      {"address",
       [](HWND w, HANDLE* h) { return NotifyUnicastIpAddressChange(AF_INET, addressChanged, w, FALSE, h); }},
  };
  for (const Watch& watch : kWatches) {
    HANDLE handle = nullptr;
    const NETIO_STATUS status = watch.notify(watchWindow_, &handle);
    if (status == NO_ERROR)
      networkNotifications_.push_back(handle);
    else
      APP_LOG(kAppLogError, "[TunnelController] cannot watch the system's %s changes (error %lu)", watch.what,
              static_cast<unsigned long>(status));
  }
}

// Once the registrations are cancelled no callback runs any more; a message one of them posted
// before goes with the window.
void TunnelController::unwatchNetwork() {
  for (HANDLE handle : networkNotifications_) {
    const NETIO_STATUS status = CancelMibChangeNotify2(handle);
    if (status != NO_ERROR)
      APP_LOG(kAppLogError, "[TunnelController] cannot end a network watch (error %lu)",
              static_cast<unsigned long>(status));
  }
  networkNotifications_.clear();
  judge_.stop();
  if (watchWindow_ == nullptr) return;
  if (settleTimerArmed) KillTimer(watchWindow_, kSettleTimer);
  settleTimerArmed = false;
  if (!DestroyWindow(watchWindow_))
    APP_LOG(kAppLogError, "[TunnelController] cannot remove the network watch's window (error %lu)",
            static_cast<unsigned long>(GetLastError()));
  watchWindow_ = nullptr;
}
