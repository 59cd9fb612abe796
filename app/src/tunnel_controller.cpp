#include "app/tunnel_controller.h"

#include <process.h>


#include "app/app_context.h"
#include "app/app_log.h"
#include "app/constants.h"
#include "kivnet/allot_dns_mapping.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/server_list.h"
#include "kivnet/udp_access_client.h"
#include "kivnet/url_forms.h"
#include "tunproxy/address_text.h"
#include "tunproxy/dns_flush.h"
#include "tunproxy/env_list.h"
#include "tunproxy/ifconfig.h"
#include "tunproxy/mem_arena.h"
#include "tunproxy/netcmd_semaphore.h"
#include "tunproxy/route.h"
#include "tunproxy/tun.h"
#include "tunproxy/tun_operation.h"

namespace {

const TunSettings kTunSettings{1350, "10.128.225.118", "10.128.225.117"};

const char kOpenFailed[] = "open tun failed";
const char kNoAdapter[] =
    "There are no TAP-Windows adapters on this system.\r\nYou should be able to create a TAP-Windows adapter by going "
    "to\r\n Start -> All Programs -> TAP-Windows -> Utilities -> Add a new\r\nTAP-Windows virtual ethernet adapter.";
const char kAllInUse[] = "adapters on this system are currently in use or disabled.";
const char kDriverTooOld[] =
    "Quenholt requires a driver version above 9.9.\r\nIf you recently upgraded your Quenholt distribution,\r\na "
    "reboot is probably required";

std::string adapterError(const tuntap_t* tt) {
  std::string error;
  if (tt->device_handle == INVALID_HANDLE_VALUE || tt->device_handle == nullptr) error = kOpenFailed;
  switch (tt->error_code) {
    case TUNTAP_ERROR_NO_ADAPTER:
      error = kNoAdapter;
      break;
    case TUNTAP_ERROR_ALL_IN_USE:
      error = kAllInUse;
      break;
    case TUNTAP_ERROR_DRIVER_TOO_OLD:
      error = kDriverTooOld;
      break;
    default:
      break;
  }
  return error;
}

}  // namespace

TunnelController& TunnelController::getInstance() {
  static TunnelController instance;
  return instance;
}

// The host routes go in before the tunnel takes the default route and before the login
// starts, so that no packet to a tunnel server is ever routed into the tunnel itself.
bool TunnelController::start(const std::vector<std::string>& serverUrls) {
  lastError_.clear();
  lastErrorKey_ = nullptr;
  if (readerThread) {
    lastError_ = "the tunnel is already open";
    APP_LOG(kAppLogWarning, "[TunnelController] start refused: %s", lastError_.c_str());
    return false;
  }
  if (serverUrls.empty()) {
    // Routing everything into a tunnel that has no server to log in to would cut the
    // computer off.
    lastError_ = "the selected cluster has no servers";
    APP_LOG(kAppLogWarning, "[TunnelController] start refused: %s", lastError_.c_str());
    return false;
  }
  if (!openTunnel()) return false;
  watchNetwork();

  kiv::AllotDnsMapping& mapping = kiv::AllotDnsMapping::getInstance();
  std::vector<std::string> pinned = serverUrls;
  kiv::shuffleServerList(pinned);
  {
    kiv::MutexLock lock(mapping.mutex_);
    mapping.pinned_[kiv::urlDomainKey(tunnelAccessUrl)] = pinned;
  }
  for (const std::string& url : mapping.getServerList(tunnelAccessUrl)) {
    if (!addBypassRoute(url)) return refuseConnect("a tunnel server's route around the tunnel could not be made");
  }
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  if (!engine->blockOutsideDns())
    return refuseConnect("the routes into the tunnel or the DNS block outside it could not be made");
  // Routes that exist but that the system would not choose carry nothing: another program's
  // (a second VPN's halves, a default of another table) would take the traffic past the tunnel.
  std::string taker;
  if (!engine->tunnelRoutesChosen(&taker)) {
    APP_LOG(kAppLogError, "[TunnelController] another program's route takes the traffic before the tunnel's: %s",
            taker.c_str());
    return refuseConnect("another program's routes take the traffic before the tunnel's", kOtherProgramRoutesKey);
  }
  saveRouteRecord();
  route_gateway_info gateway{};
  if (!currentGateway(&gateway) || !keepSessionsOn(gateway))
    return refuseConnect("the tunnel's own datagrams could not be kept outside it");

  // The user goes in before the login starts, so that it never runs with the previous
  // user's token.
  std::shared_ptr<UdpAccessClient> access = UdpAccessClient::getInstance();
  const UserInfo& user = AppContext::getInstance().userInfo;
  access->setServerList(serverUrls);
  access->setUser(user.token, static_cast<int64_t>(user.uid));
  access->connect();
  return true;
}

// A connection whose traffic could leave outside the tunnel is no connection: what was made
// is undone before the access login starts, and the user is told why.
bool TunnelController::refuseConnect(const char* why, const wchar_t* key) {
  APP_LOG(kAppLogError, "[TunnelController] connect refused, everything it made is undone: %s", why);
  stop();
  lastError_ = why;
  lastErrorKey_ = key;
  return false;
}

bool TunnelController::openTunnel() {
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  engine->init(kTunSettings);
  open_tun("tun", engine->tt_);
  if (engine->tt_->driver_mtu != 0) set_frame_dynamic_mtu(engine->frame_, engine->tt_->driver_mtu);

  const std::string error = adapterError(engine->tt_);
  if (!error.empty()) {
    lastError_ = error;
    APP_LOG(kAppLogError, "[TunnelController] cannot open the adapter (code %d): %s", engine->tt_->error_code,
            error.c_str());
    releaseEngine();
    return false;
  }

  mem_arena arena{};
  do_ifconfig(engine->tt_, guess_tap_adapter_name(engine->devName_, &arena), engine->envList_);
  arena_free(&arena);

  readerThread.reset(reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, tunReadThreadProc, reinterpret_cast<void*>(&TunnelController::onTunPackets), 0, nullptr)));
  if (!readerThread) {
    lastError_ = kOpenFailed;
    APP_LOG(kAppLogError, "[TunnelController] cannot start the adapter's reader thread (error %lu)",
            static_cast<unsigned long>(GetLastError()));
    releaseEngine();
    return false;
  }
  return true;
}

void TunnelController::onTunPackets(std::string* packets, size_t count) {
  static const std::shared_ptr<UdpAccessClient> access = UdpAccessClient::getInstance();
  // Only IPv4 with a 20-byte header is carried; the others leave runs of packets that are.
  size_t run = 0;
  for (size_t i = 0; i < count; ++i) {
    if (packets[i].empty() || static_cast<uint8_t>(packets[i][0]) == 0x45) continue;
    access->handOverTunnelPackets(packets + run, i - run);
    run = i + 1;
  }
  access->handOverTunnelPackets(packets + run, count - run);
}

void TunnelController::stop() {
  // The login ends with the connection: a login still trying, or one that would start again
  // after a lost session, would otherwise go on with no tunnel to carry.
  UdpAccessClient::getInstance()->disconnect();
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  if (!readerThread && engine->tt_ == nullptr && engine->addedRoutes().empty()) return;
  // Each server's routes once: one that cannot be deleted now stays the engine's, and the
  // teardown tries it again.
  std::vector<std::string> hosts;
  mem_arena arena{};
  for (const TunOperation::added_route& route : engine->serverRoutes()) hosts.push_back(ipv4_text(route.host, 0, &arena));
  arena_free(&arena);
  for (const std::string& host : hosts) deleteServerRoutes(host);
  teardown();
}

void TunnelController::teardown() {
  unwatchNetwork();
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  // Once the flag is set no packet of the access session is written to the device any more,
  // and the reader's waiting read returns.
  engine->signalStop();
  if (readerThread) {
    WaitForSingleObject(readerThread.get(), INFINITE);
    readerThread.reset();
  }
  engine->unblockOutsideDns();
  saveRouteRecord();
  dns_flush_resolver_cache();
  releaseEngine();
}

void TunnelController::releaseEngine() {
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  engine->signalStop();
  netcmd_semaphore_close();
  engine->releaseConnection();
}
