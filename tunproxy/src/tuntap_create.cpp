/*
 * Allocates a zeroed tuntap_t, fills in its device type and IPv4 endpoints from text, and exports
 * the settings when an environment list is given. The type has to be set before the endpoints are
 * read, because tun_is_point_to_point decides from it whether the second address is a peer or a
 * netmask. The export asks the same question to choose the name for that value.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tunproxy/address_text.h"
#include "tunproxy/env_list.h"
#include "tunproxy/log.h"
#include "tunproxy/resolve_host.h"
#include "tunproxy/route.h"
#include "tunproxy/tun.h"

namespace {

// Name lookup allowed, failure fatal, host order, fatal on a signal.
constexpr unsigned int RESOLVE_ENDPOINT = 0x17;
// The same without name lookup.
constexpr unsigned int RESOLVE_NUMERIC_ENDPOINT = 0x16;

// Only the prefix is compared, so "tun0" counts as tun; a null or unmatched name gives
// DEV_TYPE_UNDEF.
int dev_type_of_name(const char* name) {
  if (name == nullptr) return DEV_TYPE_UNDEF;
  if (strncmp(name, "tun", 3) == 0) return DEV_TYPE_TUN;
  if (strncmp(name, "tap", 3) == 0) return DEV_TYPE_TAP;
  if (strncmp(name, "null", 4) == 0) return DEV_TYPE_NULL;
  return DEV_TYPE_UNDEF;
}

}  // namespace

tuntap_t* tuntap_create(const char* dev_type_name, const char* local, const char* remote, env_list* es) {
  auto* tt = static_cast<tuntap_t*>(calloc(1, sizeof(tuntap_t)));
  if (tt == nullptr) out_of_memory();
  tt->type = dev_type_of_name(dev_type_name);
  tt->topology = TOPOLOGY_POINT_TO_POINT;
  tt->adapter_index = ADAPTER_INDEX_UNKNOWN;

  // Both texts are needed: with either one null, the addresses stay zero from calloc and
  // did_ifconfig_setup stays false, so the export skips the IPv4 entries.
  if (local != nullptr && remote != nullptr) {
    const bool p2p = tun_is_point_to_point(tt);
    if (!resolve_host_ipv4(RESOLVE_ENDPOINT, local, &tt->local_addr)) tt->local_addr = 0;
    if (!resolve_host_ipv4(p2p ? RESOLVE_ENDPOINT : RESOLVE_NUMERIC_ENDPOINT, remote, &tt->remote_or_netmask)) {
      tt->remote_or_netmask = 0;
    }
    if (!p2p) tt->broadcast_addr = tt->local_addr | ~tt->remote_or_netmask;
    tt->did_ifconfig_setup = true;
  }
  if (es != nullptr) tuntap_export_env(tt, es);
  return tt;
}

// A type other than tap or tun is logged at M_FATAL before false is returned.
bool tun_is_point_to_point(const tuntap_t* tt) {
  if (tt->type == DEV_TYPE_TAP) return false;
  if (tt->type == DEV_TYPE_TUN) return tt->topology != TOPOLOGY_SUBNET;
  ENGINE_LOG(M_FATAL, "Error: problem with tun vs. tap setting");
  return false;
}

void tuntap_export_env(const tuntap_t* tt, env_list* es) {
  mem_arena arena{};
  if (tt->did_ifconfig_setup) {
    env_list_set(es, "ifconfig_local", ipv4_text(tt->local_addr, 0, &arena));
    if (tun_is_point_to_point(tt)) {
      env_list_set(es, "ifconfig_remote", ipv4_text(tt->remote_or_netmask, 0, &arena));
    } else {
      env_list_set(es, "ifconfig_netmask", ipv4_text(tt->remote_or_netmask, 0, &arena));
      env_list_set(es, "ifconfig_broadcast", ipv4_text(tt->broadcast_addr, 0, &arena));
    }
  }
  if (tt->did_ifconfig_ipv6_setup) {
    char netbits[16];
    snprintf(netbits, sizeof(netbits), "%d", tt->ipv6_netbits);
    env_list_set(es, "ifconfig_ipv6_local", ipv6_text(tt->ipv6_local, &arena));
    env_list_set(es, "ifconfig_ipv6_netbits", netbits);
    env_list_set(es, "ifconfig_ipv6_remote", ipv6_text(tt->ipv6_remote, &arena));
  }
  arena_free(&arena);
}
