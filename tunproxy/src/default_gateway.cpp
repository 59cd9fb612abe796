/*
 * Records the next hop of the best default route and, when found, the netmask, index and hardware
 * address of its adapter. The flags tell which fields were filled, so callers must test them
 * first.
 */
#include "tunproxy/default_gateway.h"

#include <winsock2.h>
#include <iphlpapi.h>

#include <cstring>

#include "tunproxy/adapter_lookup.h"
#include "tunproxy/route_table.h"

void capture_default_gateway(route_gateway_info* rgi) {
  memset(rgi, 0, sizeof(*rgi));
  mem_arena arena{};
  const IP_ADAPTER_INFO* adapters = get_adapter_info_list(&arena);
  const MIB_IPFORWARDROW* row = find_best_default_route(get_route_table(&arena));
  if (row != nullptr && row->dwForwardNextHop != 0) {
    // The route table holds addresses in network order; the record and the adapter lookup use host
    // order.
    rgi->gateway_addr = ntohl(row->dwForwardNextHop);
    rgi->flags |= RGI_ADDR_DEFINED;
    const uint32_t index = adapter_index_of_ip(adapters, rgi->gateway_addr, nullptr, &rgi->gateway_netmask);
    if (index != ADAPTER_INDEX_UNKNOWN) {
      rgi->adapter_index = index;
      rgi->flags |= RGI_NETMASK_DEFINED | RGI_IFACE_DEFINED;
      if (const IP_ADAPTER_INFO* adapter = find_adapter_by_index(adapters, index)) {
        memcpy(rgi->hw_address, adapter->Address, sizeof(rgi->hw_address));
        memcpy(rgi->hw_address_tail, adapter->Address + sizeof(rgi->hw_address), sizeof(rgi->hw_address_tail));
        rgi->flags |= RGI_HWADDR_DEFINED;
      }
    }
  }
  // The adapter list and route row were read through this arena, so it goes only after the last
  // copy.
  arena_free(&arena);
}
