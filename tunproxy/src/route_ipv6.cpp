#include "tunproxy/route_ipv6.h"

#include "tunproxy/address_text.h"
#include "tunproxy/log.h"

namespace {

const char* adapter_name(const tuntap_t* tt) { return tt->actual_name != nullptr ? tt->actual_name : ""; }

// IPv6 routes are set with the net shell, which this build does not carry:
// the command counts as one that could not be run.
void report_net_shell_missing(const char* failure_message) {
  ENGINE_LOG(M_WARN, "%s: %s", failure_message, "external program did not execute -- returned error code -1");
}

}  // namespace

void add_route_ipv6(route_entry_v6* route, const tuntap_t* tt, env_list* list) {
  if (!route->defined) {
    return;
  }
  mem_arena arena{};
  const char* network = ipv6_network_text(route->netbits, route->network, &arena);
  const char* gateway = ipv6_text(route->gateway, &arena);
  if (!tt->ipv6) {
    ENGINE_LOG(M_INFO, "add_route_ipv6(): not adding %s/%d, no IPv6 on if %s", network, route->netbits,
               adapter_name(tt));
    arena_free(&arena);
    return;
  }
  ENGINE_LOG(M_INFO, "add_route_ipv6(%s/%d -> %s metric %d) dev %s", network, route->netbits, gateway, route->metric,
             adapter_name(tt));
  report_net_shell_missing("ERROR: Windows route add ipv6 command failed");
  route->defined = false;
  arena_free(&arena);
}

void delete_route_ipv6(const route_entry_v6* route, const tuntap_t* tt) {
  if (!route->defined) {
    return;
  }
  mem_arena arena{};
  const char* network = ipv6_network_text(route->netbits, route->network, &arena);
  if (!tt->ipv6) {
    ENGINE_LOG(M_INFO, "delete_route_ipv6(): not deleting %s/%d, no IPv6 on if %s", network, route->netbits,
               adapter_name(tt));
    arena_free(&arena);
    return;
  }
  ENGINE_LOG(M_INFO, "delete_route_ipv6(%s/%d)", network, route->netbits);
  report_net_shell_missing("ERROR: Windows route delete ipv6 command failed");
  arena_free(&arena);
}
