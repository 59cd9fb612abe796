#include "app/kivnet_facade.h"

#include <wincrypt.h>

#include "app/app_log.h"
#include "handles/scoped_handle.h"
#include "app/constants.h"
#include "app/secret_text.h"
#include "kivnet/allot_dns_mapping.h"
#include "kivnet/client_info.h"
#include "kivnet/kiv_rpc_udp_proxy.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/udp_access_client.h"

namespace KivNet {

std::shared_ptr<IAccessDataChannelProtocolImpl> dataChannelProtocolImpl =
    std::make_shared<IAccessDataChannelProtocolImpl>();
std::shared_ptr<IUdpAccessClientProtocoImpl> accessClientProtocolImpl = std::make_shared<IUdpAccessClientProtocoImpl>();

namespace {

constexpr int kRpcTimeoutMs = 5000;
// How long the end waits for the allocation worker: the stop ends the session its pass waits
// on, so this is reached only when something else holds the pass up, and the log then says so.
constexpr DWORD kMappingStopWaitMs = 15000;

DWORD WINAPI mappingWorker(LPVOID mapping) { return kiv::AllotDnsMapping::workerThreadProc(mapping); }

}  // namespace

void initKivNet(const std::string& dbPath, const std::string& devKey) {
  // The device id identifies the machine to the service; the log shows only that it is set.
  APP_LOG(kAppLogInfo, "[KivNet] Initializing KivNet - dbPath: %s, devKey: %s", dbPath.c_str(),
          redactedSecret(devKey).c_str());
  kiv::deviceKeyHolder() = devKey;
  const std::string key = decodeServiceKey();
  initDNSMapping(dbPath, key);

  APP_LOG(kAppLogInfo, "[KivNet] After DNS mapping, available RPC servers for %s:", rpcAccessUrl.c_str());
  for (const std::string& url : kiv::AllotDnsMapping::getInstance().getServerList(rpcAccessUrl)) {
    APP_LOG(kAppLogInfo, "[KivNet]   - %s", url.c_str());
  }

  APP_LOG(kAppLogInfo, "[KivNet] Initializing RPC proxy with server: %s", rpcAccessUrl.c_str());
  kiv::KivRpcUdpProxy::getInstance()->init(key, rpcAccessUrl);

  APP_LOG(kAppLogInfo, "[KivNet] Initializing UDP access client with server: %s", tunnelAccessUrl.c_str());
  std::shared_ptr<UdpAccessClient> access = UdpAccessClient::getInstance();
  // The access client keeps its own ping interval: without pings a server that went away is
  // never noticed, and the tunnel would stay up carrying nothing.
  access->start(tunnelAccessUrl, key, accessClientProtocolImpl);
  APP_LOG(kAppLogInfo, "[KivNet] KivNet initialization completed");
}

void endKivNet() {
  APP_LOG(kAppLogInfo, "[KivNet] Ending KivNet");
  UdpAccessClient::getInstance()->shutdown();
  kiv::KivRpcUdpProxy::getInstance()->shutdown();
  if (!kiv::AllotDnsMapping::getInstance().stopWorker(kMappingStopWaitMs))
    APP_LOG(kAppLogError, "[KivNet] the DNS mapping worker did not end within %lu ms",
            static_cast<unsigned long>(kMappingStopWaitMs));
  // Last: the sessions ended above have left its table.
  kiv::udpcomm::ResendPacketSessionMgr::getInstance().stop();
  APP_LOG(kAppLogInfo, "[KivNet] KivNet ended");
}

// The fixed RPC servers go in before the worker starts, so that its first allocation pass
// already asks them and not servers a stale cache still names.
void initDNSMapping(const std::string& storePath, const std::string& key) {
  kiv::AllotDnsMapping& mapping = kiv::AllotDnsMapping::getInstance();
  APP_LOG(kAppLogInfo, "[KivNet] Setting DNS mapping store path: %s", storePath.c_str());
  mapping.storePath_ = storePath;
  mapping.domainUrl_ = rpcAccessUrl;
  mapping.serviceKey_ = key;
  mapping.rebuildAddressIndex();
  mapping.loadCache();

  APP_LOG(kAppLogInfo, "[KivNet] Overriding cached DNS with %zu hardcoded servers for domain: %s",
          fixedRpcServerUrls.size(), rpcAccessUrl.c_str());
  for (const std::string& url : fixedRpcServerUrls) APP_LOG(kAppLogInfo, "[KivNet] Hardcoded server: %s", url.c_str());
  mapping.overrideRpcServers(fixedRpcServerUrls);

  // The worker runs until endKivNet stops it, which waits on the mapping, not on this handle.
  const ScopedHandle worker(CreateThread(nullptr, 0, mappingWorker, &mapping, 0, nullptr));
  if (!worker) {
    APP_LOG(kAppLogError, "[KivNet] cannot start the DNS mapping worker (error %lu)",
            static_cast<unsigned long>(GetLastError()));
  }
  mapping.syncAllot();
  APP_LOG(kAppLogInfo, "[KivNet] DNS mapping configuration completed with hardcoded servers");
}

void setUser(const std::string& token, uint64_t uid) {
  kiv::KivRpcUdpProxy::getInstance()->setUser(token, static_cast<int64_t>(uid));
}

void asyncCall(const std::string& method, const std::string& param,
               std::shared_ptr<kiv::AsyncRpcCallbackBase> callback) {
  APP_LOG(kAppLogInfo, "[KivNet] asyncCall - method: %s, param size: %zu, timeout: %dms", method.c_str(),
          param.size(), kRpcTimeoutMs);
  const std::vector<std::string> servers = kiv::AllotDnsMapping::getInstance().getServerList(rpcAccessUrl);
  APP_LOG(kAppLogInfo, "[KivNet] Available servers for %s:", rpcAccessUrl.c_str());
  if (servers.empty()) {
    APP_LOG(kAppLogWarning, "[KivNet] WARNING: No servers available in mapping!");
  } else {
    for (const std::string& url : servers) APP_LOG(kAppLogInfo, "[KivNet]   - Server: %s", url.c_str());
    APP_LOG(kAppLogInfo, "[KivNet] Using first server: %s", servers.front().c_str());
  }
  kiv::KivRpcUdpProxy::getInstance()->asyncCall(method, param, std::move(callback));
}

std::string decodeServiceKey() {
  DWORD size = 0;
  if (!CryptStringToBinaryA(serviceKeyBase64.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr)) {
    APP_LOG(kAppLogError, "[KivNet] the service key is not Base64 (error %lu)",
            static_cast<unsigned long>(GetLastError()));
    return std::string();
  }
  std::string key(size, '\0');
  if (size > 0 && !CryptStringToBinaryA(serviceKeyBase64.c_str(), 0, CRYPT_STRING_BASE64,
                                        reinterpret_cast<BYTE*>(&key[0]), &size, nullptr, nullptr)) {
    APP_LOG(kAppLogError, "[KivNet] cannot decode the service key (error %lu)",
            static_cast<unsigned long>(GetLastError()));
    return std::string();
  }
  key.resize(size);
  return key;
}

}  // namespace KivNet
