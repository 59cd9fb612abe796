#include <winsock2.h>

#include "tunproxy/dns_block.h"

#include <windows.h>
#include <iphlpapi.h>

#include <cinttypes>
#include <iterator>
#include <vector>

#include "tunproxy/log.h"
#include "tunproxy/subnet_permits.h"

namespace {

constexpr uint32_t TRACE = 0x34000004;
constexpr uint32_t FAILURE = M_NONFATAL;
constexpr UINT16 DNS_PORT = 53;
constexpr UINT16 DHCP_SERVER_PORT = 67;
constexpr UINT16 DHCP_CLIENT_PORT = 68;
constexpr UINT16 SUBLAYER_WEIGHT = 256;
// Above every 8-bit weight: a 64-bit weight of all ones, the highest a filter can have.
constexpr int TOP_WEIGHT = 16;

using ConvertInterfaceIndexToLuidFn = NETIO_STATUS(WINAPI*)(NET_IFINDEX, PNET_LUID);
using FwpmFilterAdd0Fn = DWORD(WINAPI*)(HANDLE, const FWPM_FILTER0*, PSECURITY_DESCRIPTOR, UINT64*);
using FwpmFilterDeleteById0Fn = DWORD(WINAPI*)(HANDLE, UINT64);
using FwpmEngineOpen0Fn = DWORD(WINAPI*)(const wchar_t*, UINT32, SEC_WINNT_AUTH_IDENTITY_W*, const FWPM_SESSION0*,
                                         HANDLE*);
using FwpmEngineClose0Fn = DWORD(WINAPI*)(HANDLE);
using FwpmSubLayerAdd0Fn = DWORD(WINAPI*)(HANDLE, const FWPM_SUBLAYER0*, PSECURITY_DESCRIPTOR);
using FwpmSubLayerDeleteByKey0Fn = DWORD(WINAPI*)(HANDLE, const GUID*);
using FwpmFreeMemory0Fn = void(WINAPI*)(void**);
using FwpmGetAppIdFromFileName0Fn = DWORD(WINAPI*)(const wchar_t*, FWP_BYTE_BLOB**);
using FwpmSubLayerGetByKey0Fn = DWORD(WINAPI*)(HANDLE, const GUID*, FWPM_SUBLAYER0**);

ConvertInterfaceIndexToLuidFn convert_interface_index_to_luid = nullptr;
FwpmFilterAdd0Fn fwpm_filter_add = nullptr;
FwpmFilterDeleteById0Fn fwpm_filter_delete_by_id = nullptr;
FwpmEngineOpen0Fn fwpm_engine_open = nullptr;
FwpmEngineClose0Fn fwpm_engine_close = nullptr;
FwpmSubLayerAdd0Fn fwpm_sublayer_add = nullptr;
FwpmSubLayerDeleteByKey0Fn fwpm_sublayer_delete_by_key = nullptr;
FwpmFreeMemory0Fn fwpm_free_memory = nullptr;
FwpmGetAppIdFromFileName0Fn fwpm_get_app_id_from_file_name = nullptr;
FwpmSubLayerGetByKey0Fn fwpm_sublayer_get_by_key = nullptr;

HANDLE engine_handle = nullptr;

wchar_t tunproxy_text[] = L"Tunproxy";

template <class F>
void resolve(HMODULE module, const char* name, F* target) {
  *target = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The sublayer stays after the session, so it is added through a session of its own that
// is not dynamic. Returns 0 or the failing status.
DWORD add_persistent_sublayer() {
  FWPM_SESSION0 session{};
  HANDLE handle = nullptr;
  DWORD status = fwpm_engine_open(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, &handle);
  if (status != ERROR_SUCCESS) return status;
  FWPM_SUBLAYER0 sublayer{};
  sublayer.subLayerKey = TUNPROXY_DNS_SUBLAYER;
  sublayer.displayData.name = tunproxy_text;
  sublayer.displayData.description = tunproxy_text;
  sublayer.flags = 0;
  sublayer.weight = SUBLAYER_WEIGHT;
  status = fwpm_sublayer_add(handle, &sublayer, nullptr);
  fwpm_engine_close(handle);
  return status;
}

enum condition_kind {
  NO_CONDITION,
  DNS_PORT_CONDITION,       // remote port 53
  OWN_APP_CONDITION,        // this program's application id
  TAP_INTERFACE_CONDITION,  // leaves through the TAP adapter
  LOOPBACK_CONDITION,       // to this computer itself
  LINK_LOCAL_CONDITION,     // to fe80::/10
  LINK_MULTICAST_CONDITION,  // to ff02::/16, the link's multicast groups
  UDP_CONDITION,             // a UDP datagram
  DHCP_SERVER_CONDITION,     // to remote port 67
  DHCP_CLIENT_CONDITION,     // from local port 68
  NETWORK_CONDITION,         // to the IPv4 network of the entry
  TUNNEL_SOURCE_CONDITION,   // from the tunnel adapter's own IPv4 address
  OUTSIDE_TAP_CONDITION      // leaves through any interface but the TAP adapter
};

struct filter_entry {
  const GUID* layer;
  UINT32 action;
  int weight;  // -1: the system's automatic weight, TOP_WEIGHT: above all
  condition_kind conditions[3];
  const char* log_line;
  FWP_V4_ADDR_AND_MASK network{};  // of a NETWORK_CONDITION
};

// The DNS block, the IPv6 block, then the IPv4 block. IPv6 never enters the tunnel, so while
// it is up no IPv6 leaves the computer but to itself and to its link, which the network needs
// (address configuration, name announcements on the link); neighbour discovery is the stack's
// own and never reaches the connect layer. IPv4 leaves only through the TAP adapter, whatever
// routes and rules others make (a rule can choose by port, user or mark, which no judgement of
// routes sees), but this program's own (its datagrams to its servers), to this computer, to
// the local networks (the private and shared ranges, link-local, multicast and broadcast here,
// the subnets of the computer's own addresses in subnet_permits.cpp) and DHCP; the
// documentation ranges count as internet. Nothing leaves outside the tunnel from the tunnel's
// own address, this program's datagrams and those to the local networks included: a socket
// whose source was chosen while the route went through the tunnel keeps it once the route
// changes, and the kernel lets it out by another link; the send fails instead, which sends the
// session looking for its address again. Weights rank, highest first: that block (TOP_WEIGHT),
// this program's DNS (15), DNS through the TAP adapter (14), the DNS blocks (13, above the
// link's permits, so that DNS to a resolver on the link stays blocked), the loopback, link and
// local permits (12), the IPv6 and IPv4 blocks (automatic: below them all). This program's own DNS over
// IPv6 stays permitted, as over IPv4: it finds the service outside the tunnel.
const filter_entry FILTERS[] = {
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_BLOCK, TOP_WEIGHT, {TUNNEL_SOURCE_CONDITION, OUTSIDE_TAP_CONDITION},
     "Filter (Block the tunnel's address outside the tunnel) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 15, {DNS_PORT_CONDITION, OWN_APP_CONDITION},
     "Filter (Permit Tunproxy IPv4 DNS) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V6, FWP_ACTION_PERMIT, 15, {DNS_PORT_CONDITION, OWN_APP_CONDITION},
     "Filter (Permit Tunproxy IPv6 DNS) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_BLOCK, 13, {DNS_PORT_CONDITION, NO_CONDITION},
     "Filter (Block IPv4 DNS) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V6, FWP_ACTION_BLOCK, 13, {DNS_PORT_CONDITION, NO_CONDITION},
     "Filter (Block IPv6 DNS) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 14, {DNS_PORT_CONDITION, TAP_INTERFACE_CONDITION},
     "Filter (Permit IPv4 DNS queries from TAP) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V6, FWP_ACTION_PERMIT, 14, {DNS_PORT_CONDITION, TAP_INTERFACE_CONDITION},
     "Filter (Permit IPv6 DNS queries from TAP) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V6, FWP_ACTION_PERMIT, 12, {LOOPBACK_CONDITION, NO_CONDITION},
     "Filter (Permit IPv6 loopback) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V6, FWP_ACTION_PERMIT, 12, {LINK_LOCAL_CONDITION, NO_CONDITION},
     "Filter (Permit IPv6 link-local) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V6, FWP_ACTION_PERMIT, 12, {LINK_MULTICAST_CONDITION, NO_CONDITION},
     "Filter (Permit IPv6 link-local multicast) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V6, FWP_ACTION_BLOCK, -1, {NO_CONDITION, NO_CONDITION},
     "Filter (Block IPv6) added with ID=%" PRId64},
    // The tunnel's permit first of those of one condition: it decides nearly every packet.
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 12, {TAP_INTERFACE_CONDITION, NO_CONDITION},
     "Filter (Permit IPv4 through TAP) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 12, {OWN_APP_CONDITION, NO_CONDITION},
     "Filter (Permit Tunproxy IPv4) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 12, {LOOPBACK_CONDITION, NO_CONDITION},
     "Filter (Permit IPv4 loopback) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 12, {UDP_CONDITION, DHCP_SERVER_CONDITION, DHCP_CLIENT_CONDITION},
     "Filter (Permit IPv4 DHCP) added with ID=%" PRId64},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 12, {NETWORK_CONDITION, NO_CONDITION},
     "Filter (Permit IPv4 10.0.0.0/8) added with ID=%" PRId64, {0x0A000000, 0xFF000000}},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 12, {NETWORK_CONDITION, NO_CONDITION},
     "Filter (Permit IPv4 172.16.0.0/12) added with ID=%" PRId64, {0xAC100000, 0xFFF00000}},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 12, {NETWORK_CONDITION, NO_CONDITION},
     "Filter (Permit IPv4 192.168.0.0/16) added with ID=%" PRId64, {0xC0A80000, 0xFFFF0000}},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 12, {NETWORK_CONDITION, NO_CONDITION},
     "Filter (Permit IPv4 100.64.0.0/10) added with ID=%" PRId64, {0x64400000, 0xFFC00000}},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 12, {NETWORK_CONDITION, NO_CONDITION},
     "Filter (Permit IPv4 link-local) added with ID=%" PRId64, {0xA9FE0000, 0xFFFF0000}},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 12, {NETWORK_CONDITION, NO_CONDITION},
     "Filter (Permit IPv4 multicast) added with ID=%" PRId64, {0xE0000000, 0xF0000000}},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, 12, {NETWORK_CONDITION, NO_CONDITION},
     "Filter (Permit IPv4 broadcast) added with ID=%" PRId64, {0xFFFFFFFF, 0xFFFFFFFF}},
    {&FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_BLOCK, -1, {NO_CONDITION, NO_CONDITION},
     "Filter (Block IPv4 outside the tunnel) added with ID=%" PRId64},
};

FWP_V6_ADDR_AND_MASK link_local = {{0xfe, 0x80}, 10};
FWP_V6_ADDR_AND_MASK link_multicast = {{0xff, 0x02}, 16};

// Fills one condition of the kind given; false for none.
bool set_condition(const filter_entry& entry, condition_kind kind, FWP_BYTE_BLOB* app_id, UINT64* tap_luid,
                   uint32_t tunnel_address, FWPM_FILTER_CONDITION0* c) {
  c->matchType = FWP_MATCH_EQUAL;
  switch (kind) {
    case NO_CONDITION:
      return false;
    case DNS_PORT_CONDITION:
      c->fieldKey = FWPM_CONDITION_IP_REMOTE_PORT;
      c->conditionValue.type = FWP_UINT16;
      c->conditionValue.uint16 = DNS_PORT;
      return true;
    case OWN_APP_CONDITION:
      c->fieldKey = FWPM_CONDITION_ALE_APP_ID;
      c->conditionValue.type = FWP_BYTE_BLOB_TYPE;
      c->conditionValue.byteBlob = app_id;
      return true;
    case TAP_INTERFACE_CONDITION:
    case OUTSIDE_TAP_CONDITION:
      if (kind == OUTSIDE_TAP_CONDITION) c->matchType = FWP_MATCH_NOT_EQUAL;
      c->fieldKey = FWPM_CONDITION_IP_LOCAL_INTERFACE;
      c->conditionValue.type = FWP_UINT64;
      c->conditionValue.uint64 = tap_luid;
      return true;
    case LOOPBACK_CONDITION:
      c->fieldKey = FWPM_CONDITION_FLAGS;
      c->matchType = FWP_MATCH_FLAGS_ALL_SET;
      c->conditionValue.type = FWP_UINT32;
      c->conditionValue.uint32 = FWP_CONDITION_FLAG_IS_LOOPBACK;
      return true;
    case LINK_LOCAL_CONDITION:
    case LINK_MULTICAST_CONDITION:
      c->fieldKey = FWPM_CONDITION_IP_REMOTE_ADDRESS;
      c->conditionValue.type = FWP_V6_ADDR_MASK;
      c->conditionValue.v6AddrMask = kind == LINK_LOCAL_CONDITION ? &link_local : &link_multicast;
      return true;
    case UDP_CONDITION:
      c->fieldKey = FWPM_CONDITION_IP_PROTOCOL;
      c->conditionValue.type = FWP_UINT8;
      c->conditionValue.uint8 = IPPROTO_UDP;
      return true;
    case DHCP_SERVER_CONDITION:
    case DHCP_CLIENT_CONDITION:
      c->fieldKey = kind == DHCP_SERVER_CONDITION ? FWPM_CONDITION_IP_REMOTE_PORT : FWPM_CONDITION_IP_LOCAL_PORT;
      c->conditionValue.type = FWP_UINT16;
      c->conditionValue.uint16 = kind == DHCP_SERVER_CONDITION ? DHCP_SERVER_PORT : DHCP_CLIENT_PORT;
      return true;
    case NETWORK_CONDITION:
      c->fieldKey = FWPM_CONDITION_IP_REMOTE_ADDRESS;
      c->conditionValue.type = FWP_V4_ADDR_MASK;
      // The system only reads it.
      c->conditionValue.v4AddrMask = const_cast<FWP_V4_ADDR_AND_MASK*>(&entry.network);
      return true;
    case TUNNEL_SOURCE_CONDITION:
      c->fieldKey = FWPM_CONDITION_IP_LOCAL_ADDRESS;
      c->conditionValue.type = FWP_UINT32;
      c->conditionValue.uint32 = tunnel_address;
      return true;
  }
  return false;
}

bool add_filters(FWP_BYTE_BLOB* app_id, UINT64* tap_luid, uint32_t tunnel_address) {
  UINT64 top_weight = UINT64_MAX;
  for (const filter_entry& entry : FILTERS) {
    FWPM_FILTER_CONDITION0 conditions[std::size(entry.conditions)]{};
    UINT32 count = 0;
    for (condition_kind kind : entry.conditions) {
      if (set_condition(entry, kind, app_id, tap_luid, tunnel_address, &conditions[count])) ++count;
    }
    FWPM_FILTER0 filter{};
    filter.displayData.name = tunproxy_text;
    filter.flags = FWPM_FILTER_FLAG_NONE;
    filter.layerKey = *entry.layer;
    filter.subLayerKey = TUNPROXY_DNS_SUBLAYER;
    if (entry.weight < 0) {
      filter.weight.type = FWP_EMPTY;
    } else if (entry.weight == TOP_WEIGHT) {
      filter.weight.type = FWP_UINT64;
      filter.weight.uint64 = &top_weight;
    } else {
      filter.weight.type = FWP_UINT8;
      filter.weight.uint8 = static_cast<UINT8>(entry.weight);
    }
    filter.numFilterConditions = count;
    filter.filterCondition = count > 0 ? conditions : nullptr;
    filter.action.type = entry.action;
    UINT64 id = 0;
    if (!wfp_add_filter(&filter, &id)) return false;
    if (log_level_enabled(TRACE)) log_msg(TRACE, entry.log_line, static_cast<int64_t>(id));
  }
  return true;
}

}  // namespace

HANDLE wfp_engine_handle() { return engine_handle; }

bool wfp_init() {
  HMODULE iphlpapi = LoadLibraryA("iphlpapi.dll");
  if (iphlpapi == nullptr) {
    ENGINE_LOG(FAILURE, "Can't load iphlpapi.dll");
    return false;
  }
  HMODULE fwpuclnt = LoadLibraryA("fwpuclnt.dll");
  if (fwpuclnt == nullptr) {
    ENGINE_LOG(FAILURE, "Can't load fwpuclnt.dll");
    return false;
  }
  resolve(iphlpapi, "ConvertInterfaceIndexToLuid", &convert_interface_index_to_luid);
  resolve(fwpuclnt, "FwpmFilterAdd0", &fwpm_filter_add);
  resolve(fwpuclnt, "FwpmFilterDeleteById0", &fwpm_filter_delete_by_id);
  resolve(fwpuclnt, "FwpmEngineOpen0", &fwpm_engine_open);
  resolve(fwpuclnt, "FwpmEngineClose0", &fwpm_engine_close);
  resolve(fwpuclnt, "FwpmSubLayerAdd0", &fwpm_sublayer_add);
  resolve(fwpuclnt, "FwpmSubLayerDeleteByKey0", &fwpm_sublayer_delete_by_key);
  resolve(fwpuclnt, "FwpmFreeMemory0", &fwpm_free_memory);
  resolve(fwpuclnt, "FwpmGetAppIdFromFileName0", &fwpm_get_app_id_from_file_name);
  resolve(fwpuclnt, "FwpmSubLayerGetByKey0", &fwpm_sublayer_get_by_key);
  if (!convert_interface_index_to_luid || !fwpm_filter_add || !fwpm_filter_delete_by_id || !fwpm_engine_open || !fwpm_engine_close ||
      !fwpm_sublayer_add || !fwpm_sublayer_delete_by_key || !fwpm_free_memory || !fwpm_get_app_id_from_file_name ||
      !fwpm_sublayer_get_by_key) {
    ENGINE_LOG(FAILURE, "Can't get address for all WFP-related procedures.");
    return false;
  }
  return true;
}

bool wfp_add_filter(const FWPM_FILTER0* filter, UINT64* filter_id) {
  const DWORD status = fwpm_filter_add(engine_handle, filter, nullptr, filter_id);
  if (status != ERROR_SUCCESS) {
    ENGINE_LOG(FAILURE, "Can't add WFP filter");
    return false;
  }
  return true;
}

bool wfp_delete_filter(UINT64 filter_id) {
  const DWORD status = fwpm_filter_delete_by_id(engine_handle, filter_id);
  if (status != ERROR_SUCCESS) {
    ENGINE_LOG(FAILURE, "Can't delete WFP filter %" PRId64 " (status = %lu)", static_cast<int64_t>(filter_id),
               static_cast<unsigned long>(status));
    return false;
  }
  return true;
}

bool wfp_block_dns(uint32_t tap_index, uint32_t tunnel_address) {
  if (fwpm_engine_open == nullptr) {
    ENGINE_LOG(FAILURE, "Can't get address for all WFP-related procedures.");
    return false;
  }
  // Without it the tunnel's address could leave by another link.
  if (tunnel_address == 0) {
    ENGINE_LOG(FAILURE, "Can't block outside the tunnel: the tunnel adapter has no address");
    return false;
  }
  // A session still open would be lost, and its filters with it out of reach.
  if (engine_handle != nullptr) wfp_uninit();

  ENGINE_LOG(TRACE, "Opening WFP engine");
  FWPM_SESSION0 session{};
  session.flags = FWPM_SESSION_FLAG_DYNAMIC;
  DWORD status = fwpm_engine_open(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, &engine_handle);
  if (status != ERROR_SUCCESS) {
    engine_handle = nullptr;
    ENGINE_LOG(FAILURE, "Can't open WFP engine");
    return false;
  }

  FWP_BYTE_BLOB* app_id = nullptr;
  bool ok = false;
  do {
    FWPM_SUBLAYER0* existing = nullptr;
    if (fwpm_sublayer_get_by_key(engine_handle, &TUNPROXY_DNS_SUBLAYER, &existing) == ERROR_SUCCESS) {
      ENGINE_LOG(TRACE, "Retrieved existing sublayer");
      fwpm_free_memory(reinterpret_cast<void**>(&existing));
    } else {
      status = add_persistent_sublayer();
      if (status != ERROR_SUCCESS && status != FWP_E_ALREADY_EXISTS) {
        ENGINE_LOG(FAILURE, "Failed to add persistent sublayer (status = %lu)", static_cast<unsigned long>(status));
        break;
      }
      ENGINE_LOG(TRACE, "Added a persistent sublayer with pre-defined UUID");
    }

    ENGINE_LOG(M_INFO, "Blocking DNS using WFP");
    NET_LUID tap_luid;
    if (convert_interface_index_to_luid(tap_index, &tap_luid) != ERROR_SUCCESS) {
      ENGINE_LOG(FAILURE, "Can't convert interface index to LUID");
      break;
    }
    ENGINE_LOG(TRACE, "Tap Luid: %" PRId64, static_cast<int64_t>(tap_luid.Value));

    // The whole name, however long the path: a name cut short would leave DNS unblocked.
    std::vector<wchar_t> own_file(MAX_PATH);
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, own_file.data(), static_cast<DWORD>(own_file.size()))) >=
           own_file.size()) {
      own_file.resize(own_file.size() * 2);
    }
    if (length == 0) {
      ENGINE_LOG(FAILURE, "Can't get the program's own file name (error %lu)",
                 static_cast<unsigned long>(GetLastError()));
      break;
    }
    status = fwpm_get_app_id_from_file_name(own_file.data(), &app_id);
    if (status != ERROR_SUCCESS) {
      app_id = nullptr;
      ENGINE_LOG(FAILURE, "Can't get the program's application id (status = %lu)", static_cast<unsigned long>(status));
      break;
    }

    UINT64 luid_value = tap_luid.Value;
    ok = add_filters(app_id, &luid_value, tunnel_address) && subnet_permits_start(tap_index);
  } while (false);

  if (app_id != nullptr) fwpm_free_memory(reinterpret_cast<void**>(&app_id));
  if (!ok) {
    // Closing the session takes away every filter added before the failure.
    subnet_permits_stop();
    fwpm_engine_close(engine_handle);
    engine_handle = nullptr;
  }
  return ok;
}

bool wfp_uninit() {
  ENGINE_LOG(TRACE, "Uninitializing WFP");
  // No permit changes while the session closes.
  subnet_permits_stop();
  if (engine_handle == nullptr) return true;
  const DWORD status = fwpm_engine_close(engine_handle);
  engine_handle = nullptr;
  if (status != ERROR_SUCCESS) {
    ENGINE_LOG(FAILURE, "Can't close WFP engine (status = %lu)", static_cast<unsigned long>(status));
    return false;
  }
  return true;
}
