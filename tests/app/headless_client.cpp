/*
 * Signs in, loads the cluster list and opens the tunnel through a hidden window's message loop,
 * turning asynchronous answers into blocking calls. A library thread sends its answer to the
 * window, windowProc stores it in an RpcOutcome or in login_, and pumpUntil sees the flag set and
 * lets the waiting method go on. The order matters: signInByEmail hands the user to the library,
 * fetchClusters fills the region that chosenClusterServers reads, and connect takes those URLs.
 * Messages reach the window only on the thread that constructed the client, so the waiting methods
 * have to be called there.
 */
#include "headless_client.h"

#include <atomic>

#include "allot.pb.h"
#include "app/app_context.h"
#include "app/constants.h"
#include "app/kivnet_facade.h"
#include "app/main_window_handle.h"
#include "app/tunnel_controller.h"
#include "kivnet/kiv_rpc_udp_proxy.h"
#include "message_bytes.h"
#include "signup.pb.h"

namespace headless {

namespace {

constexpr UINT WM_RPC_SUCCESS = WM_USER + 1;
constexpr UINT WM_RPC_FAIL = WM_USER + 2;
const wchar_t kClassName[] = L"HarluneHeadlessMain";

// Lets the static windowProc reach the client. There is one slot, so login results go to the
// client constructed last; while it is null they are ignored.
HeadlessClient* owner = nullptr;

// Like the windows' callbacks: the reply goes to the window as a message the UI thread
// handles while this library thread waits; a window that is gone gets nothing, and the copy
// of the reply is freed here then.
class WindowRpcCallback : public kiv::AsyncRpcCallbackBase {
 public:
  WindowRpcCallback(HWND window, std::shared_ptr<RpcOutcome> outcome) : window_(window), outcome_(std::move(outcome)) {}

  void OnRpcSuccess(const std::string& reply) override {
    auto* copy = new std::string(reply);
    // The handler returns 1 once it has taken over the copy. A result of 0 together with a window
    // that no longer exists means nobody took it, so it is freed here and not twice.
    if (!SendMessageW(window_, WM_RPC_SUCCESS, reinterpret_cast<WPARAM>(outcome_.get()),
                      reinterpret_cast<LPARAM>(copy)) &&
        !IsWindow(window_)) {
      delete copy;
    }
  }
  void OnRpcFail(int code) override {
    SendMessageW(window_, WM_RPC_FAIL, reinterpret_cast<WPARAM>(outcome_.get()), static_cast<LPARAM>(code));
  }

 private:
  HWND window_;
  // Keeps the record alive for the raw pointer sent in WPARAM, even when call() has timed out and
  // dropped its own reference before the answer comes.
  std::shared_ptr<RpcOutcome> outcome_;
};

}  // namespace

LRESULT CALLBACK HeadlessClient::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_RPC_SUCCESS: {
      // Takes ownership of the string allocated in OnRpcSuccess, so it is freed on leaving this
      // case.
      std::unique_ptr<std::string> reply(reinterpret_cast<std::string*>(lParam));
      auto* outcome = reinterpret_cast<RpcOutcome*>(wParam);
      outcome->reply = *reply;
      outcome->succeeded = true;
      outcome->answered = true;
      return 1;
    }
    case WM_RPC_FAIL: {
      auto* outcome = reinterpret_cast<RpcOutcome*>(wParam);
      // The code travels sign-extended in LPARAM, so a negative one such as -5 comes back as -5.
      outcome->code = static_cast<int>(lParam);
      outcome->answered = true;
      return 1;
    }
    case WM_TUNNEL_LOGIN_RESULT:
      // An attempt that begins is no outcome, nor is the network going or coming back.
      if (owner != nullptr && (wParam == kTunnelLoginSucceeded || wParam == kTunnelLoginFailed)) {
        owner->login_->wParam = wParam;
        owner->login_->lParam = lParam;
        owner->login_->arrived = true;
        // The main window stops a tunnel whose login was refused, from inside this message.
        if (wParam == kTunnelLoginFailed) TunnelController::getInstance().stop();
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

HeadlessClient::HeadlessClient() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &HeadlessClient::windowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  // The result is not checked: for a second client in the process the class is already registered,
  // and CreateWindowExW uses that registration.
  RegisterClassExW(&wc);
  window_ = CreateWindowExW(0, kClassName, L"Brimsel", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                            wc.hInstance, nullptr);
  owner = this;
  publishMainWindowHandle(window_);
}

HeadlessClient::~HeadlessClient() {
  // The handle is withdrawn and owner cleared before the window goes, so a login result handled
  // during destruction no longer touches this client.
  publishMainWindowHandle(nullptr);
  owner = nullptr;
  if (window_ != nullptr) DestroyWindow(window_);
}

bool HeadlessClient::pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  // The sum is 64-bit, so even a timeout of 0xFFFFFFFF does not wrap.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    MSG msg;
    // PeekMessageW also runs messages sent from other threads, calling windowProc directly without
    // returning them in msg. That is how the RPC answers get in.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Tested after the queue is drained and before the deadline, so a timeout of 0 still gets one
    // pass and an answer that is already there counts.
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // Waits at most 50 ms, or less near the deadline: with 20 ms left it waits 20. The cap makes
    // done() run again even if no message arrives, which a condition such as a pending signal
    // needs.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50)),
                              QS_ALLINPUT);
  }
}

RpcOutcome HeadlessClient::call(const std::string& method, const std::string& request, DWORD timeoutMs) {
  // Shared with the callback, so an answer after the timeout writes into a live record. The caller
  // gets a copy, with answered still false in that case.
  auto outcome = std::make_shared<RpcOutcome>();
  KivNet::asyncCall(method, request, std::make_shared<WindowRpcCallback>(window_, outcome));
  pumpUntil([&] { return outcome->answered; }, timeoutMs);
  return *outcome;
}

bool HeadlessClient::signInByEmail(const std::string& email, const std::string& password, std::string* why) {
  app::VPNEmailActivateRequest request;
  request.set_account(email);
  request.set_password(password);
  const RpcOutcome outcome = call("signup.LoginByEmail", serializeMessage(request));
  app::VPNEmailLoginResponse response;
  if (!outcome.answered || !outcome.succeeded) {
    *why = outcome.answered ? "call failed with " + std::to_string(outcome.code) : "no answer";
    return false;
  }
  if (!response.ParseFromString(outcome.reply) || response.ret() != 0 || !response.has_status()) {
    *why = "login refused, ret " + std::to_string(response.ret());
    return false;
  }
  AppContext& ctx = AppContext::getInstance();
  // Works on a copy of the stored user, so fields the login does not supply keep their values.
  UserInfo user = ctx.userInfo;
  user.uid = static_cast<uint64_t>(response.status().uid());
  user.token = response.status().token();
  user.expire = response.status().expire();
  ctx.setUserInfo(user);
  KivNet::setUser(user.token, user.uid);
  return true;
}

bool HeadlessClient::fetchClusters(std::string* why) {
  app::GetClusterRegionsRequest request;
  request.set_section(rpcAccessHost);
  const RpcOutcome outcome = call("allot.GetClusterRegions", serializeMessage(request));
  if (!outcome.answered || !outcome.succeeded) {
    *why = outcome.answered ? "call failed with " + std::to_string(outcome.code) : "no answer";
    return false;
  }
  app::GetClusterRegionsResponse response;
  if (!response.ParseFromString(outcome.reply) || response.ret() != 0) {
    *why = "cluster regions refused";
    return false;
  }
  // Server URLs as the main window builds them: the UDP port, else the TCP port, else 443.
  AppContext& ctx = AppContext::getInstance();
  // Starts from the current region so that default_ survives the refresh; only the list and the
  // map are rebuilt.
  ClusterRegion region = ctx.clusterRegion;
  region.clusterList.clear();
  region.clusterMap.clear();
  for (const app::SectionRegion& section : response.sections()) {
    for (const app::AllotedCluster& cluster : section.clusters()) {
      std::vector<std::string> urls;
      for (const app::AllotedAddress& address : cluster.addresses()) {
        if (address.has_udpport())
          urls.push_back("udp://" + address.ip() + ":" + std::to_string(address.udpport()));
        else if (address.has_tcpport())
          urls.push_back("tcp://" + address.ip() + ":" + std::to_string(address.tcpport()));
        else
          urls.push_back("udp://" + address.ip() + ":443");
      }
      region.clusterMap[cluster.name()] = urls;
      region.clusterList.emplace_back(cluster.name(), ctx.clusterDisplayName(cluster.name()));
    }
  }
  // Checked before the region is stored, so an empty answer leaves the previous clusters in place.
  if (region.clusterList.empty()) {
    *why = "no clusters";
    return false;
  }
  ctx.setClusterRegion(region);
  return true;
}

std::vector<std::string> HeadlessClient::chosenClusterServers() const {
  const ClusterRegion& region = AppContext::getInstance().clusterRegion;
  std::string id = region.default_;
  // The first cluster stands in only when default_ is empty. A default_ that is not in the map
  // gives an empty list.
  if (id.empty() && !region.clusterList.empty()) id = region.clusterList.front().first;
  auto it = region.clusterMap.find(id);
  return it == region.clusterMap.end() ? std::vector<std::string>() : it->second;
}

bool HeadlessClient::connect(const std::vector<std::string>& servers, DWORD timeoutMs, std::string* why) {
  *login_ = TunnelLogin();
  // login_ has to be reset before this, or the result of an earlier attempt would end the wait
  // below at once.
  if (!TunnelController::getInstance().start(servers)) {
    *why = TunnelController::getInstance().lastError();
    return false;
  }
  if (!pumpUntil([&] { return login_->arrived; }, timeoutMs)) {
    *why = "no tunnel login result";
    return false;
  }
  // By now windowProc has already stopped the refused tunnel, so only the reason is reported here.
  if (login_->wParam != kTunnelLoginSucceeded) {
    *why = "tunnel login refused with " + std::to_string(static_cast<long>(login_->lParam));
    return false;
  }
  return true;
}

// login_ is left as it is, so lastLogin() still returns the last result until the next connect().
void HeadlessClient::disconnect() { TunnelController::getInstance().stop(); }

}  // namespace headless
