// The window the user works with after signing in: account and expiry, the cluster choice, the
// one connect button with its three pages, the version and notice links, the products and the
// settings with the logout. It lives in the notification area and drives the tunnel through
// TunnelController. Everything here runs on the UI thread.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "SHostWnd.h"
#include "control/ext/SShellNotifyIcon.h"

namespace LOOM {
class STabCtrl;
class SStatic;
class SComboBox;
class SLink;
class SRadioBox;
}  // namespace LOOM

// Messages of the main window.
constexpr UINT WM_MAINWND_RPC_SUCCESS = WM_USER + 1;  // wParam: the handler to run, lParam: the reply bytes
constexpr UINT WM_MAINWND_RPC_FAIL = WM_USER + 2;     // wParam: the handler to run, lParam: the error code
constexpr UINT WM_TRAY_NOTIFY = 0x84D;                // the tray icon's mouse input (lParam)
constexpr UINT kTrayIconId = 100;
// Armed while an anonymous account is being activated: each expiry asks again.
constexpr UINT_PTR kAnonymousActivationTimer = 9999;
constexpr UINT kAnonymousActivationTimeoutMs = 6000;
// Armed at a connect: a tunnel that has not logged in by its expiry is given up, and
// everything is as before the connect.
constexpr UINT_PTR kConnectTimeoutTimer = 9998;
constexpr UINT kConnectTimeoutMs = 30000;
// Armed while the service cannot be reached: its expiry asks the service again.
constexpr UINT_PTR kServiceRetryTimer = 9997;
constexpr UINT kServiceRetryMs = 10000;

// Ids of the tray menu's items.
enum TrayMenuCommand { kTrayExit = 1, kTraySettings = 2, kTrayBuy = 3 };

// The connection as the window shows it.
enum ConnectState { kNotConnected = 0, kConnecting = 1, kConnected = 2 };

// Texts of the status line under the connect button (keys in "dlg_main").
constexpr const wchar_t kStatusReconnecting[] = L"connection_lost_reconnecting";
// The computer's own network is away (no default gateway): nothing the VPN can mend.
constexpr const wchar_t kStatusNetworkAway[] = L"network_away";
constexpr const wchar_t kStatusServiceUnreachable[] = L"service_unreachable";
constexpr const wchar_t kStatusNoServerList[] = L"no_server_list";
// The message box of a connect that timed out.
constexpr const wchar_t kServerUnreachableKey[] = L"server_unreachable";

class MainWnd : public LOOM::SHostWnd {
 public:
  using RpcSuccessHandler = int (MainWnd::*)(const std::string& reply);
  using RpcFailHandler = void (MainWnd::*)(int code);

  explicit MainWnd(const wchar_t* layout = L"LAYOUT:XML_MAINWND");
  ~MainWnd() override;

  BOOL HandleEvent(LOOM::EventArgs* args) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD dwMsgMapID = 0) override;

  LRESULT OnInitDialog();
  void onClose();
  void showTrayMenu();
  void openShopping();
  void onProtocolChanged();
  void onLogout();
  void onClusterDropdown();
  void onTrayNotify(LPARAM mouseMessage);

  // Connection control.
  void onStartConnect();
  void onCancelConnect();
  void onStopConnect();
  void onTunnelLoginResult(int kind, int code);
  void onClusterSelect(LOOM::EventArgs* args);
  void onConnectTimeout();

  // The line under the connect button that says why the service or the tunnel is not there.
  void noteServiceReachable(bool reachable);
  void onServiceRetry();
  // The key of the line's text in "dlg_main"; empty while the line is hidden.
  const std::wstring& statusLineKey() const { return statusKey_; }

  // Bringing the window in line with AppContext and the connection.
  void refreshUI();
  void updateAllTexts();
  void updateAccountDisplay();
  void updateVersionText();
  void updateLinks();
  void updateClusterRegionUI();
  void initProductList();

  // Service calls and their replies.
  LRESULT onRpcSuccess(WPARAM wParam, LPARAM lParam);
  LRESULT onRpcFail(WPARAM wParam, LPARAM lParam);
  void onRpcDefaultFail(int code);
  void getAppConfig();
  void getClusterRegions();
  void activeAnonymous();
  void getUserStatus();
  void getChargeProductList();
  void refreshAfterAnonymous();
  int onRpcGetAppConfigSuccess(const std::string& reply);
  int onRpcGetClusterRegionsSuccess(const std::string& reply);
  int onRpcActiveAnonymousSuccess(const std::string& reply);
  int onRpcGetUserStatusSuccess(const std::string& reply);
  int onRpcGetChargeProductListSuccess(const std::string& reply);

  int connectState() const { return connectState_; }

 private:
  // Finds a control by name in the whole tree, of the class T; null (logged) otherwise.
  template <class T>
  T* findControl(const wchar_t* name) const;
  void showMainPage(const wchar_t* page);
  void stopTunnel();
  void setStatusLine(const wchar_t* key);
  void showStatusLine();
  void killTimerIfArmed(UINT_PTR id, bool& armed);
  // Sends one service call; the reply comes back as WM_MAINWND_RPC_SUCCESS or _FAIL.
  void sendCall(const char* method, const std::string& request, RpcSuccessHandler onSuccess, bool throughFacade);
  void onAnonymousActivationTimeout();
  void removeTrayIcon();

  LOOM::STabCtrl* tabctrlMain_ = nullptr;
  LOOM::SStatic* textAppVersion_ = nullptr;
  LOOM::SStatic* textUserId_ = nullptr;
  LOOM::SStatic* textExpireTime_ = nullptr;
  LOOM::STabCtrl* tabctrlConnect_ = nullptr;
  LOOM::SComboBox* comboboxClusterSelect_ = nullptr;
  LOOM::SLink* linkHome_ = nullptr;
  LOOM::SLink* linkAlarm_ = nullptr;
  LOOM::SRadioBox* radioUdp_ = nullptr;
  LOOM::SRadioBox* radioTcp_ = nullptr;
  LOOM::SStatic* textServiceStatus_ = nullptr;
  LOOM::SShellNotifyIcon notifyIcon_;
  HICON trayIcon_ = nullptr;
  int connectState_ = kNotConnected;
  bool activationTimerArmed_ = false;
  bool connectTimerArmed_ = false;
  bool serviceRetryArmed_ = false;
  // Connecting again after the tunnel lost its session (state 1 without a time limit).
  bool reconnecting_ = false;
  std::wstring statusKey_;
};
