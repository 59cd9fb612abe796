// Adapter lookups by index, address, name and GUID over the system's tables.
// Every table is read afresh into the caller's arena.
#pragma once

#include <iphlpapi.h>

#include <cstdint>

#include "tunproxy/mem_arena.h"
#include "tunproxy/route.h"

IP_ADAPTER_INFO* get_adapter_info_list(mem_arena* arena);

// None for ADAPTER_INDEX_UNKNOWN.
const IP_ADAPTER_INFO* find_adapter_by_index(const IP_ADAPTER_INFO* list, uint32_t index);

// The n-th address and netmask of the entry (host order; 0 when unreadable).
bool adapter_ip_netmask(const IP_ADAPTER_INFO* entry, int n, uint32_t* ip, uint32_t* netmask);

// True when one of the entry's subnets holds the address; the most specific
// such netmask goes to highest_netmask.
bool adapter_subnet_holds(uint32_t* highest_netmask, const IP_ADAPTER_INFO* entry, uint32_t address);

// Index of the adapter with the most specific subnet holding the address
// (host order), or ADAPTER_INDEX_UNKNOWN; count receives how many adapters
// share that netmask, netmask the netmask.
uint32_t adapter_index_of_ip(const IP_ADAPTER_INFO* list, uint32_t address, int* count, uint32_t* netmask);

constexpr int ADAPTER_DHCP_UNKNOWN = 0;
constexpr int ADAPTER_DHCP_ENABLED = 1;
constexpr int ADAPTER_DHCP_STATIC = 2;
int adapter_dhcp_state(uint32_t index);

// The first adapter whose name is that GUID text.
uint32_t adapter_index_by_guid(const char* guid);
uint32_t adapter_index_by_name(const char* name);

IP_PER_ADAPTER_INFO* get_per_adapter_info(uint32_t index, mem_arena* arena);
const IP_ADAPTER_INDEX_MAP* find_interface_map(uint32_t index, mem_arena* arena);
