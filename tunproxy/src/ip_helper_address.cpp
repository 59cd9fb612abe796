// TEMPORARY SEAM: the platform layer's IP helper has no AddIPAddress, DeleteIPAddress,
// IpReleaseAddress or IpRenewAddress yet. Until it has, these calls fail with
// ERROR_NOT_SUPPORTED (never success), and only the address methods the engine does not
// select reach them. Once the IP helper offers the four calls, each body becomes that call.
#include "tunproxy/ip_helper_address.h"

DWORD ip_helper_add_address(uint32_t, uint32_t, uint32_t, uint32_t* context, uint32_t* instance) {
  *context = 0;
  *instance = 0;
  return ERROR_NOT_SUPPORTED;
}

DWORD ip_helper_delete_address(uint32_t) { return ERROR_NOT_SUPPORTED; }

DWORD ip_helper_release_address(const IP_ADAPTER_INDEX_MAP*) { return ERROR_NOT_SUPPORTED; }

DWORD ip_helper_renew_address(const IP_ADAPTER_INDEX_MAP*) { return ERROR_NOT_SUPPORTED; }
