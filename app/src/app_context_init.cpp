#include <winsock2.h>

#include <cstdlib>
#include <memory>

#include "app/app_context.h"
#include "app/app_log.h"
#include "app/kivnet_facade.h"
#include "app/text_convert.h"
#include "tunproxy/default_gateway.h"
#include "tunproxy/log.h"
#include "tunproxy/tun_operation.h"

namespace {

constexpr int kEngineLogLevel = 15;

}  // namespace

bool AppContext::init() {
  loadConfig();

  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    // The networking library reports its own failures later.
    APP_LOG(kAppLogError, "[AppContext] WSAStartup failed: %d", WSAGetLastError());
  }

  // A user stored on another computer (or before the system was installed anew) is signed out.
  if (makeDeviceId() != userInfo.deviceId) {
    userInfo.deviceId = makeDeviceId();
    userInfo.uid = 0;
    userInfo.token.clear();
    userInfo.password.clear();
    userInfo.expire = 0;
  }

  const std::wstring directory = addressCacheFolder();
  KivNet::initKivNet(wideToAnsi(directory.c_str()), userInfo.deviceId);
  KivNet::setUser(userInfo.token, userInfo.uid);

  // The gateway as it is before any tunnel: every bypass route goes through it.
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  reset_log_state();
  set_debug_level(kEngineLogLevel);
  auto* gateway = static_cast<route_gateway_info*>(std::calloc(1, sizeof(route_gateway_info)));
  engine->gatewayInfo_.reset(gateway, std::free);
  if (gateway != nullptr) {
    capture_default_gateway(gateway);
    if ((gateway->flags & RGI_ADDR_DEFINED) == 0)
      APP_LOG(kAppLogWarning, "[AppContext] no default gateway: tunnel servers get no bypass route");
  }

  saveConfig();
  return true;
}
