/*
 * Takes a fresh netlink dump of the kernel's links on every call and filters it down to the
 * program's adapters; the GUID lookup searches such a dump, so nothing is remembered between
 * calls.
 */
#include "tun_inventory.h"

#include <errno.h>
#include <netlink/cache.h>
#include <netlink/netlink.h>
#include <netlink/route/link.h>
#include <netlink/socket.h>

#include <algorithm>

#include "adapter_guid.h"
#include "adapter_mark.h"
#include "tap_link.h"

namespace tap_inventory {

int list(std::vector<tun_adapter>* out) {
  out->clear();
  nl_sock* sock = nullptr;
  if (int error = tap_link::open_route_socket(&sock)) {
    return error;
  }
  nl_cache* cache = nullptr;
  const int rc = rtnl_link_alloc_cache(sock, AF_UNSPEC, &cache);
  if (rc < 0) {
    nl_socket_free(sock);
    // libnl returns its own negative codes, not errno values, so the result is translated for
    // callers.
    return tap_link::errno_of(rc);
  }
  for (nl_object* obj = nl_cache_get_first(cache); obj != nullptr; obj = nl_cache_get_next(obj)) {
    auto* link = reinterpret_cast<rtnl_link*>(obj);
    if (!is_program_adapter(link)) continue;
    const char* name = rtnl_link_get_name(link);
    tun_adapter adapter;
    adapter.ifindex = static_cast<uint32_t>(rtnl_link_get_ifindex(link));
    // The name belongs to the link in the cache, so it is copied before the cache is freed.
    adapter.name = name;
    char guid[ADAPTER_GUID_TEXT_SIZE];
    adapter_guid_text(name, guid);
    adapter.guid = guid;
    out->push_back(std::move(adapter));
  }
  nl_cache_free(cache);
  nl_socket_free(sock);
  std::sort(out->begin(), out->end(), [](const tun_adapter& a, const tun_adapter& b) { return a.ifindex < b.ifindex; });
  return 0;
}

bool find_by_guid(const char* guid, tun_adapter* out) {
  std::vector<tun_adapter> adapters;
  // A failed dump looks like an unknown GUID to the caller: openTapDevice answers
  // ERROR_FILE_NOT_FOUND for both.
  if (list(&adapters) != 0) {
    return false;
  }
  for (tun_adapter& adapter : adapters) {
    if (adapter_guid_equal(adapter.guid.c_str(), guid)) {
      *out = std::move(adapter);
      return true;
    }
  }
  return false;
}

}  // namespace tap_inventory
