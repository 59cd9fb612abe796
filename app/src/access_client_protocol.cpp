#include "app/app_log.h"
#include "app/kivnet_facade.h"
#include "app/main_window_handle.h"
#include "kivnet/udp_access_client.h"
#include "tunproxy/log_step.h"
#include "tunproxy/tun_operation.h"

namespace {

// The window is found again through its handle; a window that has closed meanwhile simply
// does not get the message.
void tellMainWindow(WPARAM wParam, LPARAM lParam) {
  HWND window = publishedMainWindowHandle();
  if (window == nullptr) {
    APP_LOG(kAppLogInfo, "[KivNet] no main window for the tunnel login result %lu",
            static_cast<unsigned long>(wParam));
    return;
  }
  SendMessageW(window, WM_TUNNEL_LOGIN_RESULT, wParam, lParam);
}

}  // namespace

void IUdpAccessClientProtocoImpl::OnNotify(const std::string& method, const std::string& param) {
  APP_LOG(kAppLogInfo, "IUdpAccessClientProtocoImpl::OnNotify(), method=%s, param=%s", method.c_str(), param.c_str());
}

// Sent, not posted: the main window sees the attempt before the outcome the same thread sends
// after it.
void IUdpAccessClientProtocoImpl::OnLogining() {
  APP_LOG(kAppLogInfo, "IUdpAccessClientProtocoImpl::OnLogining()");
  tellMainWindow(kTunnelLoggingIn, 0);
}

void IUdpAccessClientProtocoImpl::OnLoginFail(int ret, const std::string& accessSrv, const std::string& externIP,
                                             const std::string& ipCountry, const std::string& extraData) {
  APP_LOG(kAppLogInfo,
          "IUdpAccessClientProtocoImpl::OnLoginFail(), ret=%d, accessSrv=%s, externIP=%s, ipCountry=%s, extraData=%s",
          ret, accessSrv.c_str(), externIP.c_str(), ipCountry.c_str(), extraData.c_str());
  tellMainWindow(kTunnelLoginFailed, static_cast<LPARAM>(ret));
}

void IUdpAccessClientProtocoImpl::OnLoginSuccess(const std::string& externIP, const std::vector<std::string>& srvIPArray,
                                                const std::string& ipCountry, const std::string& extraData) {
  APP_LOG(kAppLogInfo,
          "IUdpAccessClientProtocoImpl::OnLoginSuccess(), srvIPArray[0]=%s, externIP=%s, ipCountry=%s, extraData=%s",
          srvIPArray.empty() ? "" : srvIPArray.front().c_str(), externIP.c_str(), ipCountry.c_str(),
          extraData.c_str());
  UdpAccessClient::getInstance()->startDataChannel(KivNet::dataChannelProtocolImpl);
  tellMainWindow(kTunnelLoginSucceeded, 0);
}

namespace {
// The receive batches open on this thread: a packet outside them is written to the device at once.
thread_local int openBatches = 0;
}  // namespace

// A packet that arrives while no tunnel is open is refused by the engine (its stop flag is
// set from the teardown on), so it never reaches a closed device.
bool IAccessDataChannelProtocolImpl::OnRecvPacket(int, const std::string& packet) {
  std::string error;
  const std::shared_ptr<TunOperation>& tun = TunOperation::getInstance();
  const bool written = tun->writeTun(packet, error);
  if (openBatches == 0) tun->flushTun();
  return written;
}

void IAccessDataChannelProtocolImpl::OnRecvBatchBegin() {
  ++openBatches;
  log_step_begin();
}

void IAccessDataChannelProtocolImpl::OnRecvBatchEnd() {
  log_step_end();
  if (openBatches > 0) --openBatches;
}

void IAccessDataChannelProtocolImpl::OnRecvBatchesDone() { TunOperation::getInstance()->flushTun(); }
