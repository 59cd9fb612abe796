#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>

#include "tunproxy/subnet_permits.h"

#include <cinttypes>
#include <map>
#include <mutex>
#include <utility>

#include "tunproxy/adapter_lookup.h"
#include "tunproxy/address_text.h"
#include "tunproxy/dns_block.h"
#include "tunproxy/log.h"

namespace {

constexpr uint32_t TRACE = 0x34000004;
constexpr uint32_t FAILURE = M_NONFATAL;
// Above the IPv4 block, below the DNS blocks (dns_block.cpp).
constexpr UINT8 PERMIT_WEIGHT = 12;
constexpr uint32_t WIDEST_MASK = 0xFFFF0000;

using network = std::pair<uint32_t, uint32_t>;  // address, mask

std::mutex permits_lock;
// Guarded by permits_lock: each network permitted, with its filter's id.
std::map<network, UINT64> permits;
uint32_t tunnel_index = 0;
HANDLE watch = nullptr;

wchar_t tunproxy_text[] = L"Tunproxy";

const char* network_text(const network& n, mem_arena* arena) {
  return ipv4_text(n.first, 0, arena);
}

unsigned prefix_length(uint32_t mask) { return static_cast<unsigned>(__builtin_popcount(mask)); }

// The networks the computer's addresses are on now. A table that cannot be read (logged) is
// taken as no address: the local networks are blocked until the next change, never opened.
void held_networks(std::map<network, UINT64>* out) {
  mem_arena arena{};
  const IP_ADAPTER_INFO* list = get_adapter_info_list(&arena);
  for (const IP_ADAPTER_INFO* entry = list; entry != nullptr; entry = entry->Next) {
    if (entry->Index == tunnel_index) continue;
    int i = 0;
    for (const IP_ADDR_STRING* a = &entry->IpAddressList; a != nullptr; a = a->Next, ++i) {
      uint32_t address = 0, netmask = 0, net = 0, mask = 0;
      if (!adapter_ip_netmask(entry, i, &address, &netmask)) continue;
      if (subnet_permit_network(address, netmask, &net, &mask)) (*out)[{net, mask}] = 0;
    }
  }
  arena_free(&arena);
}

UINT64 add_permit(const network& n) {
  FWP_V4_ADDR_AND_MASK value{n.first, n.second};
  FWPM_FILTER_CONDITION0 condition{};
  condition.fieldKey = FWPM_CONDITION_IP_REMOTE_ADDRESS;
  condition.matchType = FWP_MATCH_EQUAL;
  condition.conditionValue.type = FWP_V4_ADDR_MASK;
  condition.conditionValue.v4AddrMask = &value;
  FWPM_FILTER0 filter{};
  filter.displayData.name = tunproxy_text;
  filter.flags = FWPM_FILTER_FLAG_NONE;
  filter.layerKey = FWPM_LAYER_ALE_AUTH_CONNECT_V4;
  filter.subLayerKey = TUNPROXY_DNS_SUBLAYER;
  filter.weight.type = FWP_UINT8;
  filter.weight.uint8 = PERMIT_WEIGHT;
  filter.numFilterConditions = 1;
  filter.filterCondition = &condition;
  filter.action.type = FWP_ACTION_PERMIT;
  UINT64 id = 0;
  mem_arena arena{};
  if (wfp_add_filter(&filter, &id)) {
    ENGINE_LOG(TRACE, "Filter (Permit IPv4 local subnet %s/%u) added with ID=%" PRId64, network_text(n, &arena),
               prefix_length(n.second), static_cast<int64_t>(id));
  } else {
    ENGINE_LOG(FAILURE, "Can't permit the local subnet %s/%u", network_text(n, &arena), prefix_length(n.second));
    id = 0;
  }
  arena_free(&arena);
  return id;
}

// Makes the permits those of the networks held now. Caller holds permits_lock. A permit that
// cannot be made leaves its network blocked, never the internet open; false then.
bool sync_permits() {
  std::map<network, UINT64> wanted;
  held_networks(&wanted);
  bool ok = true;
  mem_arena arena{};
  for (auto it = permits.begin(); it != permits.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    // One that cannot be removed stays known, to be tried again at the next change.
    if (!wfp_delete_filter(it->second)) {
      ok = false;
      ++it;
      continue;
    }
    ENGINE_LOG(TRACE, "Filter (Permit IPv4 local subnet %s/%u) removed", network_text(it->first, &arena),
               prefix_length(it->first.second));
    it = permits.erase(it);
  }
  for (const auto& w : wanted) {
    if (permits.count(w.first)) continue;
    const UINT64 id = add_permit(w.first);
    if (id == 0) {
      ok = false;
      continue;
    }
    permits[w.first] = id;
  }
  arena_free(&arena);
  return ok;
}

// Any change of an address is met by reading them all again: a row alone cannot tell whether
// another address still holds its network.
VOID WINAPI address_changed(PVOID, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE) {
  std::lock_guard<std::mutex> g(permits_lock);
  sync_permits();
}

}  // namespace

bool subnet_permit_network(uint32_t address, uint32_t netmask, uint32_t* net, uint32_t* mask) {
  if (address == 0) return false;
  if ((~netmask & (~netmask + 1)) != 0) return false;
  *mask = netmask | WIDEST_MASK;
  *net = address & *mask;
  return true;
}

bool subnet_permits_start(uint32_t tap_index) {
  subnet_permits_stop();
  {
    std::lock_guard<std::mutex> g(permits_lock);
    permits.clear();
    tunnel_index = tap_index;
  }
  // The watch first, so that no change between the reading and the watch is missed.
  HANDLE handle = nullptr;
  const DWORD status = NotifyUnicastIpAddressChange(AF_INET, address_changed, nullptr, FALSE, &handle);
  if (status != NO_ERROR) {
    ENGINE_LOG(FAILURE, "Can't watch the computer's IPv4 addresses (status = %lu)", static_cast<unsigned long>(status));
    return false;
  }
  watch = handle;
  std::lock_guard<std::mutex> g(permits_lock);
  if (!sync_permits()) {
    ENGINE_LOG(FAILURE, "Can't permit the local subnets");
    return false;
  }
  return true;
}

void subnet_permits_stop() {
  if (watch != nullptr) {
    const DWORD status = CancelMibChangeNotify2(watch);
    if (status != NO_ERROR) {
      ENGINE_LOG(FAILURE, "Can't end the watch of the IPv4 addresses (status = %lu)", static_cast<unsigned long>(status));
    }
    watch = nullptr;
  }
  std::lock_guard<std::mutex> g(permits_lock);
  permits.clear();
}
