// The connection as the main window drives it: connect, cancel, disconnect, the tunnel login's
// outcome and the choice of a cluster.
#include <time.h>

#include "app/app_context.h"
#include "app/app_message_box.h"
#include "app/kivnet_facade.h"
#include "app/language_manager.h"
#include "app/mainwnd.h"
#include "app/text_convert.h"
#include "app/tunnel_controller.h"
#include "control/SComboBox.h"
#include "kivnet/access_login_codes.h"
#include "mainwnd_log.h"

namespace {

std::wstring translated(const wchar_t* key) { return LanguageManager::GetInstance().Translate(key, L"dlg_main"); }

void showBox(HWND owner, const std::wstring& text, const wchar_t* captionKey, UINT type) {
  const std::wstring caption = translated(captionKey);
  showAppMessageBox(owner, text, caption, type);
}

}  // namespace

void MainWnd::onStartConnect() {
  if (connectState_ != kNotConnected) return;
  const UserInfo user = AppContext::getInstance().userInfo;
  const int64_t now = static_cast<int64_t>(time(nullptr));
  if (user.uid == 0) {
    APP_LOG(kMainWndLogDetail, "[MainWnd] User not logged in, cannot connect");
    return;
  }
  // An expired subscription connects nowhere: the user is sent to renew it.
  if (user.expire > 0 && user.expire < now) {
    APP_LOG(kAppLogWarning, "[MainWnd] WARNING: subscription expired at %lld, not connecting",
            static_cast<long long>(user.expire));
    showBox(GetHwnd(), translated(L"subscription_expired_message"), L"subscription_expired_title", MB_ICONINFORMATION);
    openShopping();
    return;
  }
  getUserStatus();

  ClusterRegion region = AppContext::getInstance().clusterRegion;
  APP_LOG(kMainWndLogDetail, "[MainWnd] ========== onStartConnect ==========");
  APP_LOG(kMainWndLogDetail, "[MainWnd] Current cr.default_: %s", region.default_.c_str());
  if (comboboxClusterSelect_ != nullptr && comboboxClusterSelect_->GetCurSel() >= 0) {
    APP_LOG(kMainWndLogDetail, "[MainWnd] Current UI selection: index=%d, text=%s", comboboxClusterSelect_->GetCurSel(),
            wideToUtf8(static_cast<const wchar_t*>(comboboxClusterSelect_->GetWindowText())).c_str());
  }
  APP_LOG(kMainWndLogDetail, "[MainWnd] Available servers in clusterMap:");
  for (const auto& entry : region.clusterMap)
    APP_LOG(kMainWndLogDetail, "[MainWnd]   %s -> %zu IPs", entry.first.c_str(), entry.second.size());

  if (region.default_.empty()) {
    if (region.clusterList.empty()) {
      APP_LOG(kAppLogError, "[MainWnd] ERROR: No servers available!");
      // The press is answered: why nothing happens, and the list is asked for again.
      setStatusLine(kStatusNoServerList);
      getClusterRegions();
      return;
    }
    region.default_ = region.clusterList.front().first;
    AppContext::getInstance().setClusterRegion(region);
    APP_LOG(kMainWndLogDetail, "[MainWnd] No server selected, using first: %s", region.default_.c_str());
  }
  auto found = region.clusterMap.find(region.default_);
  if (found == region.clusterMap.end()) {
    APP_LOG(kAppLogError, "[MainWnd] ERROR: Selected server '%s' not found in map!", region.default_.c_str());
    APP_LOG(kAppLogError, "[MainWnd] Available servers:");
    for (const auto& entry : region.clusterMap) APP_LOG(kAppLogError, "[MainWnd]   - %s", entry.first.c_str());
    setStatusLine(kStatusNoServerList);
    getClusterRegions();
    return;
  }
  const std::vector<std::string>& urls = found->second;
  APP_LOG(kMainWndLogDetail, "[MainWnd] *** CONNECTING TO SERVER: %s ***", region.default_.c_str());
  APP_LOG(kMainWndLogDetail, "[MainWnd] Server has %zu IPs:", urls.size());
  for (size_t i = 0; i < urls.size(); ++i) APP_LOG(kMainWndLogDetail, "[MainWnd]   IP[%zu]: %s", i, urls[i].c_str());

  // A tunnel that cannot come up (no adapter, a cluster without servers) or cannot keep the
  // traffic inside it (its routes, the DNS block) leaves nothing behind; the user is told why
  // and can try again.
  TunnelController& tunnel = TunnelController::getInstance();
  if (!tunnel.start(urls)) {
    APP_LOG(kAppLogError, "[MainWnd] ERROR: the tunnel could not be started: %s", tunnel.lastError().c_str());
    const std::wstring why =
        tunnel.lastErrorKey() != nullptr ? translated(tunnel.lastErrorKey()) : utf8ToWide(tunnel.lastError().c_str());
    showBox(GetHwnd(), why, L"error_title", MB_ICONWARNING);
    return;
  }
  connectState_ = kConnecting;
  reconnecting_ = false;
  if (statusKey_ == kStatusNoServerList) setStatusLine(nullptr);
  if (SetTimer(kConnectTimeoutTimer, kConnectTimeoutMs) != 0)
    connectTimerArmed_ = true;
  else
    APP_LOG(kAppLogError, "[MainWnd] ERROR: no timer for the connect's time limit");
  refreshUI();
}

void MainWnd::onCancelConnect() {
  if (connectState_ != kConnecting) return;
  stopTunnel();
  refreshUI();
}

void MainWnd::onStopConnect() {
  if (connectState_ != kConnected) return;
  stopTunnel();
  refreshUI();
}

void MainWnd::onTunnelLoginResult(int kind, int code) {
  // The network's return brings back only a connection that was connected before it went: a
  // connect the user started still waits for its login.
  const bool networkBack = kind == static_cast<int>(kTunnelNetworkBack) && reconnecting_;
  if (kind == static_cast<int>(kTunnelLoginSucceeded) || networkBack) {
    if (connectState_ != kConnecting) return;
    connectState_ = kConnected;
    killTimerIfArmed(kConnectTimeoutTimer, connectTimerArmed_);
    if (networkBack)
      APP_LOG(kMainWndLogDetail, "[MainWnd] The network is back, the tunnel carries traffic again");
    else if (reconnecting_)
      APP_LOG(kMainWndLogDetail, "[MainWnd] The tunnel is logged in again");
    reconnecting_ = false;
    if (statusKey_ == kStatusReconnecting || statusKey_ == kStatusNetworkAway) setStatusLine(nullptr);
    refreshUI();
  } else if (kind == static_cast<int>(kTunnelLoginFailed)) {
    if (connectState_ != kConnecting) return;
    stopTunnel();
    refreshUI();
    if (code == kiv::kAccessLoginInvalidAccount)
      showBox(GetHwnd(), translated(L"invalid_user_account"), L"error_title", MB_ICONWARNING);
    else if (code == kiv::kAccessLoginAccountExpired)
      showBox(GetHwnd(), translated(L"user_account_expired"), L"error_title", MB_ICONWARNING);
  } else if (kind == static_cast<int>(kTunnelProtectionLost)) {
    // The controller ended the connection: its traffic could no longer be kept inside (its
    // routes cannot be made, or another program's take the traffic); the controller says which.
    if (connectState_ == kNotConnected) return;
    const TunnelController& tunnel = TunnelController::getInstance();
    APP_LOG(kAppLogError, "[MainWnd] ERROR: the connection ended: %s", tunnel.lastError().c_str());
    stopTunnel();
    refreshUI();
    const wchar_t* key = tunnel.lastErrorKey() != nullptr ? tunnel.lastErrorKey() : kTrafficNotKeptInsideKey;
    showBox(GetHwnd(), translated(key), L"error_title", MB_ICONWARNING);
  } else if (kind == static_cast<int>(kTunnelLoggingIn)) {
    // Connected, a new attempt means the session was lost: the tunnel holds the traffic (its
    // routes and the DNS block stay) while the access client logs in again, for as long as it
    // takes or until the user disconnects. While the network is away its line stays: the
    // session's loss is the network's doing.
    if (connectState_ != kConnected) return;
    APP_LOG(kAppLogWarning, "[MainWnd] WARNING: the tunnel lost its session, logging in again");
    connectState_ = kConnecting;
    reconnecting_ = true;
    if (statusKey_ != kStatusNetworkAway) setStatusLine(kStatusReconnecting);
    refreshUI();
  } else if (kind == static_cast<int>(kTunnelNetworkAway)) {
    // The computer's own network is away: the window says so, whoever is connecting, and the
    // tunnel holds the traffic as above until it returns.
    if (connectState_ == kNotConnected) return;
    APP_LOG(kAppLogWarning, "[MainWnd] WARNING: the network is away, the tunnel waits for it");
    if (connectState_ == kConnected) {
      connectState_ = kConnecting;
      reconnecting_ = true;
    }
    setStatusLine(kStatusNetworkAway);
    refreshUI();
  } else if (kind == static_cast<int>(kTunnelNetworkBackLoggingIn) || kind == static_cast<int>(kTunnelNetworkBack)) {
    // Back before the tunnel's login is (or, on a first connect, before it was): the login's
    // own outcome follows.
    if (connectState_ != kConnecting || statusKey_ != kStatusNetworkAway) return;
    APP_LOG(kMainWndLogDetail, "[MainWnd] The network is back, the tunnel logs in again");
    setStatusLine(reconnecting_ ? kStatusReconnecting : nullptr);
  }
}

// Only a connect the user started has a time limit; a tunnel logging in again after a loss
// keeps trying until the user disconnects.
void MainWnd::onConnectTimeout() {
  killTimerIfArmed(kConnectTimeoutTimer, connectTimerArmed_);
  if (connectState_ != kConnecting || reconnecting_) return;
  APP_LOG(kAppLogWarning, "[MainWnd] WARNING: no tunnel login within %u ms, giving up the connect",
          kConnectTimeoutMs);
  stopTunnel();
  refreshUI();
  showBox(GetHwnd(), translated(kServerUnreachableKey), L"error_title", MB_ICONWARNING);
}

void MainWnd::onClusterSelect(LOOM::EventArgs* args) {
  auto* change = static_cast<LOOM::EventCBSelChange*>(args);
  LOOM::SComboBox* combo = nullptr;
  if (args->sender_ != nullptr && args->sender_->IsClassName(LOOM::SComboBox::StaticClassTag()))
    combo = static_cast<LOOM::SComboBox*>(args->sender_);
  const int index = change->curSel_;
  if (index == -1 || combo == nullptr) {
    APP_LOG(kAppLogError, "[MainWnd] Invalid selection or ComboBox");
    return;
  }
  const std::string text = wideToUtf8(static_cast<const wchar_t*>(combo->GetItemText(index)));
  AppContext& ctx = AppContext::getInstance();
  ClusterRegion region = ctx.clusterRegion;
  const std::string old = region.default_;

  std::string chosen;
  for (const auto& entry : region.clusterList) {
    if (entry.second == text) {
      chosen = entry.first;
      APP_LOG(kMainWndLogDetail, "[MainWnd] *** MATCH FOUND! Server ID: %s", chosen.c_str());
      break;
    }
  }
  if (chosen.empty()) {
    APP_LOG(kAppLogError, "[MainWnd] ERROR: Could not find server ID for name: %s", text.c_str());
    if (index < 0 || index >= static_cast<int>(region.clusterList.size())) return;
    chosen = region.clusterList[static_cast<size_t>(index)].first;
    APP_LOG(kMainWndLogDetail, "[MainWnd] Using index fallback - Server ID: %s", chosen.c_str());
  }
  if (chosen == old) {
    APP_LOG(kMainWndLogDetail, "[MainWnd] Same server selected, no change needed");
    return;
  }
  region.default_ = chosen;
  ctx.setClusterRegion(region);
  auto found = region.clusterMap.find(chosen);
  if (found != region.clusterMap.end())
    APP_LOG(kMainWndLogDetail, "[MainWnd] Server %s has %zu IPs", chosen.c_str(), found->second.size());
  else
    APP_LOG(kAppLogWarning, "[MainWnd] WARNING: Server %s not found in clusterMap!", chosen.c_str());
  if (ctx.clusterRegion.default_ == chosen)
    APP_LOG(kMainWndLogDetail, "[MainWnd] \xE2\x9C\x93 Selection successfully saved: %s", chosen.c_str());
  else
    APP_LOG(kAppLogError, "[MainWnd] \xE2\x9C\x97 ERROR: Selection NOT saved! Expected: %s, Got: %s", chosen.c_str(),
            ctx.clusterRegion.default_.c_str());

  if (connectState_ == kConnecting || connectState_ == kConnected) {
    APP_LOG(kMainWndLogDetail, "[MainWnd] Server changed while connected/connecting, disconnecting current connection");
    stopTunnel();
    refreshUI();
  }
}
