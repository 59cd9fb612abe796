// The main window's service calls: configuration, clusters, anonymous account, account status
// and products, and the handling of their replies on the UI thread.
#include <memory>

#include "account.pb.h"
#include "allot.pb.h"
#include "app/app_context.h"
#include "app/app_message_box.h"
#include "app/async_mainwnd_rpc_callback.h"
#include "app/constants.h"
#include "app/kivnet_facade.h"
#include "app/language_manager.h"
#include "app/mainwnd.h"
#include "app/page_opening.h"
#include "app/secret_text.h"
#include "app/version_number.h"
#include "appconfig.pb.h"
#include "charge.pb.h"
#include "kivnet/kiv_rpc_udp_proxy.h"
#include "mainwnd_log.h"
#include "message_bytes.h"
#include "signup.pb.h"

namespace {

// A reply whose bytes do not even parse is refused whole: nothing of it is applied.
bool parseReply(google::protobuf::MessageLite& message, const std::string& reply, const char* handler) {
  // A partial parse accepts messages with required fields missing, so the handlers still test
  // has_ret, and has_status where they need the account.
  if (message.ParsePartialFromString(reply)) return true;
  APP_LOG(kAppLogError, "[MainWnd] %s - the reply does not parse (%zu bytes)", handler, reply.size());
  return false;
}

}  // namespace

// The requests in this file all leave through here. They differ in their success handler but share
// onRpcDefaultFail, and only getAppConfig takes the facade's route. The outcome comes back later
// through onRpcSuccess or onRpcFail.
void MainWnd::sendCall(const char* method, const std::string& request, RpcSuccessHandler onSuccess,
                       bool throughFacade) {
  auto callback = std::make_shared<AsyncMainWndRpcCallback>(this, onSuccess, &MainWnd::onRpcDefaultFail);
  if (throughFacade)
    KivNet::asyncCall(method, request, callback);
  else
    kiv::KivRpcUdpProxy::getInstance()->asyncCall(method, request, callback);
}

// wParam holds the address of a pointer to a member function and lParam the address of the reply
// text, so neither may be null. Returns 1 when the message is refused and 0 once the handler was
// called, even if it threw.
LRESULT MainWnd::onRpcSuccess(WPARAM wParam, LPARAM lParam) {
  if (wParam == 0 || lParam == 0) {
    APP_LOG(kAppLogError, "[MainWnd] onRpcSuccess - Invalid parameters");
    return 1;
  }
  if (!IsWindow(GetHwnd())) {
    APP_LOG(kAppLogError, "[MainWnd] onRpcSuccess - Window is invalid");
    return 1;
  }
  // Before the handler, which may close the window.
  noteServiceReachable(true);
  // The reply belongs to the sender, which frees it once this message has been handled.
  const RpcSuccessHandler handler = *reinterpret_cast<const RpcSuccessHandler*>(wParam);
  const std::string& reply = *reinterpret_cast<const std::string*>(lParam);
  // The handler is called from a window message, and an exception must not travel out through the
  // system's message dispatch. What the handler returns is dropped.
  try {
    (this->*handler)(reply);
  } catch (...) {
    APP_LOG(kAppLogError, "[MainWnd] onRpcSuccess - Exception caught during callback");
  }
  return 0;
}

// Unlike in onRpcSuccess, lParam is the error code itself and not an address, so 0 is allowed and
// only wParam is tested. Reachability is not noted here but in onRpcDefaultFail, because it
// depends on the code.
LRESULT MainWnd::onRpcFail(WPARAM wParam, LPARAM lParam) {
  if (wParam == 0) {
    APP_LOG(kAppLogError, "[MainWnd] onRpcFail - Invalid parameters");
    return 1;
  }
  if (!IsWindow(GetHwnd())) {
    APP_LOG(kAppLogError, "[MainWnd] onRpcFail - Window is invalid");
    return 1;
  }
  const RpcFailHandler handler = *reinterpret_cast<const RpcFailHandler*>(wParam);
  try {
    (this->*handler)(static_cast<int>(lParam));
  } catch (...) {
    APP_LOG(kAppLogError, "[MainWnd] onRpcFail - Exception caught during callback");
  }
  return 0;
}

void MainWnd::onRpcDefaultFail(int code) {
  APP_LOG(kAppLogError, "[MainWnd] RPC call failed with error code: %d", code);
  // The library's own codes (no login in time, no session): the service is out of reach. The
  // service's refusals are positive and say nothing about the network.
  if (code < 0) noteServiceReachable(false);
  // The code only chooses the log text; no call is repeated from here. A positive refusal, such as
  // 5, ends in the default branch.
  switch (code) {
    case -1:
      APP_LOG(kAppLogError, "[MainWnd] Network timeout - no response from server");
      break;
    case -2:
      APP_LOG(kAppLogError, "[MainWnd] Connection refused - server may be down");
      break;
    case -3:
      APP_LOG(kAppLogError, "[MainWnd] DNS resolution failed");
      break;
    default:
      APP_LOG(kAppLogError, "[MainWnd] Unknown error code: %d", code);
      break;
  }
}

// Sends the stored version of each section along with the account. onRpcGetAppConfigSuccess stores
// the version that comes with new content, so the next request carries it, and a reply without
// sections counts as up to date.
void MainWnd::getAppConfig() {
  APP_LOG(kMainWndLogDetail, "[MainWnd] Starting unified getAppConfig (iOS pattern)...");
  const AppContext& ctx = AppContext::getInstance();
  app::GetVPNConfigRequest request;
  APP_LOG(kMainWndLogDetail, "[MainWnd] getAppConfig - uid: %llu", static_cast<unsigned long long>(ctx.userInfo.uid));
  request.set_uid(static_cast<int64_t>(ctx.userInfo.uid));
  // These names must equal the ones onRpcGetAppConfigSuccess compares with. A section added here
  // also needs a branch there, or its content is only logged as unknown.
  const std::pair<const char*, int32_t> sections[] = {
      {"clustername", ctx.clusterNameConfig.configVersion},
      {"win.update", ctx.updateConfig.configVersion},
      {"vpnconfig", ctx.vpnConfig.configVersion},
  };
  for (const auto& section : sections) {
    app::VPNConfigMetaPB* meta = request.add_metas();
    meta->set_section(section.first);
    meta->set_version(section.second);
    APP_LOG(kMainWndLogDetail, "[MainWnd] Adding section: %s, version: %d", section.first, section.second);
  }
  APP_LOG(kMainWndLogDetail, "[MainWnd] Sending unified RPC call: config.GetAppConfig with 3 sections");
  sendCall("config.GetAppConfig", serializeMessage(request), &MainWnd::onRpcGetAppConfigSuccess, true);
}

// Besides the refresh after activation, onStartConnect calls this when it has no cluster to
// connect to or the chosen one is missing from the map.
void MainWnd::getClusterRegions() {
  APP_LOG(kMainWndLogDetail, "[MainWnd] Starting GetClusterRegions...");
  app::GetClusterRegionsRequest request;
  request.set_section(rpcAccessHost);
  APP_LOG(kMainWndLogDetail, "[MainWnd] Requesting cluster regions for section: %s", rpcAccessHost.c_str());
  sendCall("allot.GetClusterRegions", serializeMessage(request), &MainWnd::onRpcGetClusterRegionsSuccess, false);
}

// Sends the request and starts a timer that leads to onAnonymousActivationTimeout, which calls
// this again while there is no account. The two repeat until an account is stored.
void MainWnd::activeAnonymous() {
  APP_LOG(kMainWndLogDetail, "[MainWnd] Starting activeAnonymous - registering anonymous user...");
  app::AnonymousRegistRequest request;
  request.set_holder(1);
  APP_LOG(kMainWndLogDetail, "[MainWnd] Sending anonymous registration request, holder: %d", request.holder());
  sendCall("signup.ActiveAnonymous", serializeMessage(request), &MainWnd::onRpcActiveAnonymousSuccess, false);
  // Asked again when no account arrived in time; stopped once one has.
  if (SetTimer(kAnonymousActivationTimer, kAnonymousActivationTimeoutMs) != 0) activationTimerArmed_ = true;
  APP_LOG(kMainWndLogDetail, "[MainWnd] Set timeout timer for %d ms", static_cast<int>(kAnonymousActivationTimeoutMs));
}

void MainWnd::onAnonymousActivationTimeout() {
  // A window timer fires again and again until it is killed. Stopping it first gives one retry per
  // period, and activeAnonymous starts it anew.
  KillTimer(kAnonymousActivationTimer);
  activationTimerArmed_ = false;
  // A uid of 0 means no account, the same test onStartConnect uses. With an account present the
  // cycle ends here.
  if (AppContext::getInstance().userInfo.uid != 0) return;
  APP_LOG(kAppLogWarning, "[MainWnd] WARNING: no anonymous account after %d ms, asking again",
          static_cast<int>(kAnonymousActivationTimeoutMs));
  activeAnonymous();
}

// onStartConnect calls this after testing the stored expiry and does not wait for the reply, so
// the fresh expiry serves later checks and the account display, not the connect under way.
void MainWnd::getUserStatus() {
  app::GetUserVPNStatusRequest request;
  request.set_uid(static_cast<int64_t>(AppContext::getInstance().userInfo.uid));
  sendCall("account.GetUserStatus", serializeMessage(request), &MainWnd::onRpcGetUserStatusSuccess, false);
}

void MainWnd::getChargeProductList() {
  app::GetVPNProductListRequest request;
  request.set_uid(static_cast<int64_t>(AppContext::getInstance().userInfo.uid));
  request.set_int32_3(0);
  sendCall("charge.getChargeProductList", serializeMessage(request), &MainWnd::onRpcGetChargeProductListSuccess,
           false);
}

// Call this only after the new account is in AppContext: the configuration and product requests
// read the uid from there. The replies may arrive in any order, and each handler works without the
// others.
void MainWnd::refreshAfterAnonymous() {
  getAppConfig();
  getClusterRegions();
  getChargeProductList();
}

// Sections are applied and saved one by one as the loop reaches them, while the window is
// refreshed once at the end. A refused reply changes nothing.
int MainWnd::onRpcGetAppConfigSuccess(const std::string& reply) {
  APP_LOG(kMainWndLogDetail, "[MainWnd] onRpcGetAppConfigSuccess - response size: %zu", reply.size());
  app::GetVPNConfigResponse response;
  if (!parseReply(response, reply, "onRpcGetAppConfigSuccess")) return 0;
  APP_LOG(kMainWndLogDetail, "[MainWnd] onRpcGetAppConfigSuccess - ret: %d", response.ret());
  if (!response.has_ret() || response.ret() != 0) {
    APP_LOG(kAppLogError, "[MainWnd] onRpcGetAppConfigSuccess failed - ret: %d", response.ret());
    return 0;
  }
  APP_LOG(kMainWndLogDetail, "[MainWnd] onRpcGetAppConfigSuccess - received %d configuration updates",
          response.datas_size());
  AppContext& ctx = AppContext::getInstance();
  bool changed = false;
  for (const app::VPNConfigDataPB& data : response.datas()) {
    APP_LOG(kMainWndLogDetail, "[MainWnd] Processing section: %s, version: %d, content size: %zu",
            data.section().c_str(), data.version(), data.content().size());
    if (data.section() == "clustername") {
      // Parsing works on a copy, and only the name map and the version are written back to the
      // stored configuration.
      ClusterNameConfig names = ctx.clusterNameConfig;
      names.parse(data.content());
      ctx.clusterNameConfig.clusterNameMap = names.clusterNameMap;
      ctx.clusterNameConfig.configVersion = data.version();
      ctx.saveConfig();
      APP_LOG(kMainWndLogDetail, "[MainWnd] ClusterNameConfig saved successfully");
      changed = true;
    } else if (data.section() == "win.update") {
      UpdateConfig update = ctx.updateConfig;
      update.configVersion = data.version();
      update.parse(data.content());
      // Stored before the version check, so the new limit and address are kept even when the check
      // below closes the window.
      ctx.setUpdateConfig(update);
      APP_LOG(kMainWndLogDetail, "[MainWnd] UpdateConfig saved successfully");
      APP_LOG(kMainWndLogDetail, "[MainWnd] UpdateConfig parsed - minVersion: %s, downloadUrl: %s",
              update.minVersion.c_str(), update.downloadUrl.c_str());
      // An empty minVersion is not read and leaves 0, and is not logged as an error.
      int minVersion = 0;
      std::string error;
      if (!update.minVersion.empty() && !readVersionNumber(update.minVersion, &minVersion, &error))
        APP_LOG(kAppLogError, "[MainWnd] Failed to parse minVersion: %s, error: %s", update.minVersion.c_str(),
                error.c_str());
      // Only a strictly higher minimum shuts this version out: with appVersionNumber 110, a
      // minimum of 120 closes the window, while 110 passes.
      if (minVersion > appVersionNumber) {
        APP_LOG(kAppLogError, "[MainWnd] App version %d is less than minimum version %d", appVersionNumber,
                minVersion);
        const std::wstring text = LanguageManager::GetInstance().Translate(L"version_unsupported", L"dlg_main");
        const std::wstring caption = LanguageManager::GetInstance().Translate(L"error_title", L"dlg_main");
        showAppMessageBox(GetHwnd(), text, caption, MB_ICONWARNING);
        openPageOrShowAddress(GetHwnd(), update.downloadUrl);
        onClose();
        // Leaving at once keeps the loop and the refresh below away from a window that is closing.
        // Sections that follow in the reply are not applied.
        return 0;
      }
      changed = true;
    } else if (data.section() == "vpnconfig") {
      VpnConfig vpn = ctx.vpnConfig;
      vpn.configVersion = data.version();
      vpn.parse(data.content());
      ctx.setVpnConfig(vpn);
      APP_LOG(kMainWndLogDetail, "[MainWnd] VpnConfig saved successfully");
      changed = true;
    } else {
      // changed stays as it was, so a reply holding nothing but unknown sections does not refresh
      // the window.
      APP_LOG(kMainWndLogMissing, "[MainWnd] Unknown configuration section: %s", data.section().c_str());
    }
  }
  if (changed) {
    APP_LOG(kMainWndLogDetail, "[MainWnd] Configuration updated, refreshing UI");
    updateLinks();
    updateClusterRegionUI();
  } else if (response.datas_size() == 0) {
    APP_LOG(kMainWndLogDetail, "[MainWnd] All configurations are up-to-date");
  }
  return 0;
}

// The order matters: the account is stored, then handed to KivNet, and only then are the requests
// that depend on it sent.
int MainWnd::onRpcActiveAnonymousSuccess(const std::string& reply) {
  APP_LOG(kMainWndLogDetail, "[MainWnd] onRpcActiveAnonymousSuccess - response size: %zu", reply.size());
  app::AnonymousRegistResponse response;
  if (!parseReply(response, reply, "onRpcActiveAnonymousSuccess")) return 0;
  APP_LOG(kMainWndLogDetail, "[MainWnd] onRpcActiveAnonymousSuccess - ret: %d", response.ret());
  if (!response.has_ret() || response.ret() != 0) {
    APP_LOG(kAppLogError, "[MainWnd] onRpcActiveAnonymousSuccess failed - ret: %d", response.ret());
    return 0;
  }
  // Without the account's status the reply holds no account: storing its defaults would sign
  // the user out.
  if (!response.has_status()) {
    APP_LOG(kAppLogError, "[MainWnd] onRpcActiveAnonymousSuccess failed - the reply holds no account");
    return 0;
  }
  // The timer is stopped only once the reply is known to hold an account. The early returns above
  // leave it running, so a refused activation is tried again when it fires.
  if (activationTimerArmed_) {
    KillTimer(kAnonymousActivationTimer);
    activationTimerArmed_ = false;
  }
  AppContext& ctx = AppContext::getInstance();
  // Starting from the stored record keeps the fields this reply does not set.
  UserInfo user = ctx.userInfo;
  user.uid = static_cast<uint64_t>(response.status().uid());
  user.token = response.status().token();
  user.expire = response.status().expire();
  user.password = response.password();
  APP_LOG(kMainWndLogDetail, "[MainWnd] Anonymous user registered - uid: %llu, token: %s, expire: %lld",
          static_cast<unsigned long long>(user.uid), redactedSecret(user.token).c_str(),
          static_cast<long long>(user.expire));
  ctx.setUserInfo(user);
  // Must come before refreshAfterAnonymous, whose getAppConfig goes out through the KivNet facade.
  KivNet::setUser(user.token, user.uid);
  APP_LOG(kMainWndLogDetail, "[MainWnd] Anonymous user activated successfully, updating config...");
  refreshAfterAnonymous();
  updateAccountDisplay();
  return 0;
}

// Takes only the expiry from the reply; uid, token and password stay as stored. A reply that is
// refused or lacks the status is dropped, and the last known expiry remains in force.
int MainWnd::onRpcGetUserStatusSuccess(const std::string& reply) {
  app::GetUserVPNStatusResponse response;
  if (!parseReply(response, reply, "onRpcGetUserStatusSuccess")) return 0;
  // A reply without the status says nothing about the expiry; 0 would mean "never expires".
  if (!response.has_ret() || response.ret() != 0 || !response.has_status()) return 0;
  AppContext& ctx = AppContext::getInstance();
  UserInfo user = ctx.userInfo;
  // Seconds on the clock of time(), as onStartConnect compares them: an expiry of 1000 at time
  // 2000 is past, and 0 is never treated as expired.
  user.expire = response.status().expire();
  ctx.setUserInfo(user);
  updateAccountDisplay();
  return 0;
}

// Builds the whole list anew instead of merging, so products absent from the reply disappear and a
// successful reply without products empties the list.
int MainWnd::onRpcGetChargeProductListSuccess(const std::string& reply) {
  app::GetVPNProductListResponse response;
  if (!parseReply(response, reply, "onRpcGetChargeProductListSuccess")) return 0;
  if (!response.has_ret() || response.ret() != 0) return 0;
  std::vector<ProductInfo> products;
  for (const app::VPNProductPB& product : response.products()) {
    ProductInfo info;
    info.productId = product.productid();
    info.productName = product.productname();
    info.price = product.price();
    info.duration = product.duration();
    info.durationType = product.durationtype();
    products.push_back(info);
  }
  AppContext& ctx = AppContext::getInstance();
  // The list must be stored before initProductList runs, because that sizes its adapter from
  // AppContext: three products here give an adapter made for three.
  ctx.productList = products;
  ctx.saveConfig();
  initProductList();
  return 0;
}
