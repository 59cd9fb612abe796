// Adapter address and DHCP lease calls of the IP helper that the engine's unused address
// methods need: adding and deleting an address, releasing and renewing a DHCP lease.
#pragma once

#include <iphlpapi.h>

#include <cstdint>

// Addresses and masks in network order.
DWORD ip_helper_add_address(uint32_t address, uint32_t netmask, uint32_t index, uint32_t* context,
                            uint32_t* instance);
DWORD ip_helper_delete_address(uint32_t context);
DWORD ip_helper_release_address(const IP_ADAPTER_INDEX_MAP* adapter);
DWORD ip_helper_renew_address(const IP_ADAPTER_INDEX_MAP* adapter);
