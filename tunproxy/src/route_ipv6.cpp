/*
 * Adds and deletes IPv6 routes by running netsh. Both entry points turn the route's addresses into
 * arena text, do nothing to the system when the route is undefined or the device has no IPv6, and
 * otherwise pass a format to run_route_command, which builds the arguments and runs them. The
 * defined flag links the two: adding stores its outcome there, and deleting requires it to be
 * true.
 */
#include "tunproxy/route_ipv6.h"

#include <string>

#include "tunproxy/address_text.h"
#include "tunproxy/arg_list.h"
#include "tunproxy/child_process.h"
#include "tunproxy/log.h"
#include "tunproxy/netcmd_semaphore.h"
#include "tunproxy/win_sys_path.h"
#include "tunproxy/windows_version.h"

namespace {

constexpr char NETSH_PROGRAM[] = "\\system32\\netsh.exe";
// A tun device has no link-layer neighbour: its routes point at a fixed link-local next hop.
constexpr char TUN_NEXT_HOP[] = "fe80::8";

const char* adapter_name(const tuntap_t* tt) { return tt->actual_name != nullptr ? tt->actual_name : ""; }

// Later systems name the adapter by its index, which a connection rename cannot break.
std::string adapter_id(const tuntap_t* tt) {
  // An adapter index of 12 gives "interface=12".
  if (windows_version() >= WINVISTA) return "interface=" + std::to_string(static_cast<int>(tt->adapter_index));
  return adapter_name(tt);
}

// One run under the net-command semaphore, without the retries of netsh_command: a route
// that fails is reported and left to the caller.
bool run_route_command(const char* format, const char* network, int netbits, const tuntap_t* tt,
                       const char* gateway, const env_list* list, const char* failure_message) {
  const std::string adapter = adapter_id(tt);
  arg_list argv{};
  // Both callers' formats must take these five values in this order: system path, program,
  // network, prefix length, adapter.
  arg_list_printf(&argv, format, win_sys_path(), NETSH_PROGRAM, network, netbits, adapter.c_str());
  // For a tun device the route's own gateway is ignored; add and delete go through this same line,
  // so they name the same next hop.
  arg_list_printf_cat(&argv, " %s", tt->type == DEV_TYPE_TUN ? TUN_NEXT_HOP : gateway);
  // An active-store route is not persistent and is gone after a restart.
  arg_list_printf_cat(&argv, " store=active");
  arg_list_log(&argv);
  // No early return may be put between lock and release, or the semaphore would stay held.
  netcmd_semaphore_lock();
  const bool ok = tunproxy_execve(&argv, list, failure_message);
  netcmd_semaphore_release();
  netcmd_semaphore_close();
  arg_list_reset(&argv);
  return ok;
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
  // A failed command clears the flag, so a later delete_route_ipv6 leaves this route alone.
  route->defined = run_route_command("%s%sc interface ipv6 add route %s/%d %s", network, route->netbits, tt, gateway,
                                     list, "ERROR: Windows route add ipv6 command failed");
  arena_free(&arena);
}

void delete_route_ipv6(const route_entry_v6* route, const tuntap_t* tt) {
  if (!route->defined) {
    return;
  }
  mem_arena arena{};
  const char* network = ipv6_network_text(route->netbits, route->network, &arena);
  const char* gateway = ipv6_text(route->gateway, &arena);
  if (!tt->ipv6) {
    ENGINE_LOG(M_INFO, "delete_route_ipv6(): not deleting %s/%d, no IPv6 on if %s", network, route->netbits,
               adapter_name(tt));
    arena_free(&arena);
    return;
  }
  ENGINE_LOG(M_INFO, "delete_route_ipv6(%s/%d)", network, route->netbits);
  // The route is const here and the result is dropped, so defined stays true whatever netsh
  // answers.
  run_route_command("%s%sc interface ipv6 delete route %s/%d %s", network, route->netbits, tt, gateway, nullptr,
                    "ERROR: Windows route delete ipv6 command failed");
  arena_free(&arena);
}
