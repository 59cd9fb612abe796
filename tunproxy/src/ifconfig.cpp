/*
 * Gives the tunnel adapter its addresses and builds the DHCP options offered to it. The setup step
 * derives the adapter's netmask, applies the IPv4 address by the chosen method, marks the work as
 * done and then adds the IPv6 address with its route. The option builder appends type, length and
 * value records to a buffer, with each writer checking the room first and reporting failure
 * through a shared error flag. IPv4 addresses are handled in host byte order until they are
 * written out or returned for the network.
 */
#include <winsock2.h>

#include "tunproxy/ifconfig.h"


#include <cstdio>
#include <cstring>

#include "tunproxy/address_text.h"
#include "tunproxy/windows_version.h"
#include "tunproxy/log.h"
#include "tunproxy/net_shell.h"
#include "tunproxy/win_sys_path.h"
#include "tunproxy/adapter_lookup.h"
#include "tunproxy/route_ipv6.h"
#include "tunproxy/tun.h"

namespace {

constexpr uint32_t POINT_TO_POINT_NETMASK = 0xFFFFFFFC;
// Stands in for a missing adapter name. It is recognised by its text, so an adapter really called
// "NULL" would count as unnamed.
constexpr char NO_NAME[] = "NULL";

constexpr int DHCP_DOMAIN = 15;
constexpr int DHCP_NETBIOS_SCOPE = 47;
constexpr int DHCP_NETBIOS_NODE_TYPE = 46;
constexpr int DHCP_DNS = 6;
constexpr int DHCP_WINS = 44;
constexpr int DHCP_NTP = 42;
constexpr int DHCP_NBDD = 45;
constexpr int DHCP_VENDOR = 43;
// Vendor sub-option 1 with the value 2: NetBIOS over TCP/IP off.
constexpr uint8_t NETBIOS_OFF_SUBOPTION = 1;
constexpr uint32_t NETBIOS_OFF_VALUE = 2;

// Each option list holds at most this many addresses.
constexpr int DHCP_ADDRESS_SLOTS = 4;

// Validity is tested first, so the fields of an invalid buffer are not used. The sum is made in
// size_t, where adding n cannot overflow an int.
bool room_for(const buffer* buf, size_t n) {
  return buf_valid(buf) && static_cast<size_t>(buf->offset) + static_cast<size_t>(buf->len) + n <=
                               static_cast<size_t>(buf->capacity);
}

void write_dhcp_u8(buffer* buf, int type, uint8_t value, bool* error) {
  if (!room_for(buf, 3)) {
    ENGINE_LOG(M_WARN, "write_dhcp_u8: buffer overflow building DHCP options");
    *error = true;
    return;
  }
  buf_append_u8(buf, static_cast<uint8_t>(type));
  buf_append_u8(buf, 1);
  buf_append_u8(buf, value);
}

void write_address_list(buffer* buf, int type, const uint32_t* addresses, int count, bool* error) {
  if (count < 0 || count > DHCP_ADDRESS_SLOTS) {
    // The record has four slots; a larger count would read past them.
    ENGINE_LOG(M_WARN, "write_dhcp_u32_array: size (%d) must be > 0 and <= 255", count * 4);
    *error = true;
    return;
  }
  write_dhcp_u32_array(buf, type, addresses, static_cast<unsigned int>(count), error);
}

void set_ipv6_address(tuntap_t* tt, const char* actual_name, env_list* es) {
  if (strcmp(actual_name, NO_NAME) == 0) {
    ENGINE_LOG(M_FATAL,
               "Error: When using --tun-ipv6, if you have more than one TAP-Windows adapter, you must also specify "
               "--dev-node");
  }
  mem_arena arena{};
  char adapter[64];
  const char* adapter_id = actual_name;
  // Here netsh gets the adapter by index, as in "interface=12", instead of by name.
  if (windows_version() > 0) {
    snprintf(adapter, sizeof(adapter), "interface=%lu", static_cast<unsigned long>(adapter_index_by_name(actual_name)));
    adapter_id = adapter;
  }
  // With store=active the address lasts only until the next restart. No prefix length is passed
  // here, which is why the route for the prefix is added separately below.
  arg_list argv{};
  arg_list_printf(&argv, "%s%sc interface ipv6 set address %s %s store=active", win_sys_path(),
                  "\\system32\\netsh.exe", adapter_id, ipv6_text(tt->ipv6_local, &arena));
  netsh_command(&argv, 4, M_FATAL);
  arg_list_reset(&argv);

  // The route covers the adapter's own prefix, with its own address as the gateway. The network
  // field takes the full address, host bits included; netbits tells how many of them count.
  route_entry_v6 route{};
  route.defined = true;
  memcpy(route.network, tt->ipv6_local, sizeof(route.network));
  route.netbits = tt->ipv6_netbits;
  memcpy(route.gateway, tt->ipv6_local, sizeof(route.gateway));
  route.metric_defined = true;
  route.metric = 0;
  add_route_ipv6(&route, tt, es);
  arena_free(&arena);
}

}  // namespace

void do_ifconfig(tuntap_t* tt, const char* actual_name, env_list* es) {
  if (!tt->did_ifconfig_setup) return;
  ENGINE_LOG(M_INFO, "do_ifconfig, tt->ipv6=%d, tt->did_ifconfig_ipv6_setup=%d", tt->ipv6 ? 1 : 0,
             tt->did_ifconfig_ipv6_setup ? 1 : 0);
  if (actual_name == nullptr) actual_name = NO_NAME;
  // The field remote_or_netmask has two meanings: the peer's address on a point-to-point link, the
  // netmask otherwise.
  if (tun_is_point_to_point(tt)) {
    check_point_to_point_pair(tt->local_addr, tt->remote_or_netmask);
    tt->adapter_netmask = POINT_TO_POINT_NETMASK;
  } else {
    tt->adapter_netmask = tt->remote_or_netmask;
  }

  mem_arena arena{};
  switch (tt->options.address_method) {
    case 0:
      ENGINE_LOG(M_INFO, "******** NOTE:  Please manually set the IP/netmask of '%s' to %s/%s (if it is not already set)",
                 actual_name, ipv4_text(tt->local_addr, 0, &arena), ipv4_text(tt->adapter_netmask, 0, &arena));
      break;
    case 1:
      if (strcmp(actual_name, NO_NAME) == 0) {
        ENGINE_LOG(M_FATAL,
                   "Error: When using --ip-win32 netsh, if you have more than one TAP-Windows adapter, you must also "
                   "specify --dev-node");
      }
      netsh_ifconfig(&tt->options, actual_name, tt->local_addr, tt->adapter_netmask,
                     NETSH_SET_ADDRESS | NETSH_SET_SERVERS);
      break;
    default:
      // The IP helper, DHCP masquerade and adaptive methods did their work in open_tun.
      break;
  }
  arena_free(&arena);
  tt->ifconfig_applied = true;
  if (tt->ipv6 && tt->did_ifconfig_ipv6_setup) set_ipv6_address(tt, actual_name, es);
}

bool check_point_to_point_pair(uint32_t local, uint32_t remote) {
  const char* reason = nullptr;
  if (local == remote) {
    reason = "must be different";
  } else if ((local >> 2) != (remote >> 2)) {
    reason =
        "must exist within the same 255.255.255.252 subnet.  This is a limitation of --dev tun when used with the "
        "TAP-WIN32 driver";
  } else if ((local & 3) == 0 || (local & 3) == 3 || (remote & 3) == 0 || (remote & 3) == 3) {
    reason =
        "cannot use the first or last address within a given 255.255.255.252 subnet.  This is a limitation of --dev "
        "tun when used with the TAP-WIN32 driver";
  }
  if (reason == nullptr) return true;
  mem_arena arena{};
  ENGINE_LOG(M_FATAL,
             "There is a problem in your selection of --ifconfig endpoints [local=%s, remote=%s].  The local and "
             "remote VPN endpoints %s.  Try 'tunproxy --show-valid-subnets' option for more info.",
             ipv4_text(local, 0, &arena), ipv4_text(remote, 0, &arena), reason);
  arena_free(&arena);
  return false;
}

uint32_t dhcp_masq_server_address(uint32_t local, uint32_t netmask, int offset) {
  const uint32_t address = offset < 0 ? (local | ~netmask) + static_cast<uint32_t>(offset)
                                      : (local & netmask) + static_cast<uint32_t>(offset);
  if (address == local) {
    mem_arena arena{};
    ENGINE_LOG(M_FATAL,
               "ERROR: There is a clash between the --ifconfig local address and the internal DHCP server address "
               "-- both are set to %s -- please use the --ip-win32 dynamic option to choose a different free address "
               "from the --ifconfig subnet for the internal DHCP server",
               ipv4_text(address, 0, &arena));
    arena_free(&arena);
  }
  if ((local & netmask) != (address & netmask)) {
    ENGINE_LOG(M_FATAL, "ERROR: --ip-win32 dynamic [offset] : offset is outside of --ifconfig subnet");
  }
  return htonl(address);
}

void write_dhcp_str(buffer* buf, int type, const char* str, bool* error) {
  const size_t len = strlen(str);
  if (!room_for(buf, len + 2)) {
    ENGINE_LOG(M_WARN, "write_dhcp_str: buffer overflow building DHCP options");
    *error = true;
    return;
  }
  // The length must fit its single byte, and an empty string is an error here, whereas an empty
  // address array is simply skipped.
  if (len < 1 || len > 255) {
    ENGINE_LOG(M_WARN, "write_dhcp_str: string '%s' must be > 0 bytes and <= 255 bytes", str);
    *error = true;
    return;
  }
  buf_append_u8(buf, static_cast<uint8_t>(type));
  buf_append_u8(buf, static_cast<uint8_t>(len));
  buf_append(buf, str, static_cast<int>(len));
}

void write_dhcp_u32_array(buffer* buf, int type, const uint32_t* data, unsigned int len, bool* error) {
  if (len == 0) return;
  const size_t size = static_cast<size_t>(len) * 4;
  if (!room_for(buf, size + 2)) {
    ENGINE_LOG(M_WARN, "write_dhcp_u32_array: buffer overflow building DHCP options");
    *error = true;
    return;
  }
  // At four bytes each, 63 addresses (252 bytes) are the most one record can hold; 64 would need
  // 256.
  if (size < 1 || size > 255) {
    ENGINE_LOG(M_WARN, "write_dhcp_u32_array: size (%d) must be > 0 and <= 255", static_cast<int>(size));
    *error = true;
    return;
  }
  buf_append_u8(buf, static_cast<uint8_t>(type));
  buf_append_u8(buf, static_cast<uint8_t>(size));
  for (unsigned int i = 0; i < len; ++i) buf_append_u32be(buf, data[i]);
}

// A failed option is left out and the later ones are still tried, so on false the buffer may
// already hold some records.
bool build_dhcp_options_string(buffer* buf, const tuntap_options* o) {
  bool error = false;
  if (o->dhcp_domain != nullptr) write_dhcp_str(buf, DHCP_DOMAIN, o->dhcp_domain, &error);
  if (o->netbios_scope != nullptr) write_dhcp_str(buf, DHCP_NETBIOS_SCOPE, o->netbios_scope, &error);
  if (o->netbios_node_type != 0) {
    write_dhcp_u8(buf, DHCP_NETBIOS_NODE_TYPE, static_cast<uint8_t>(o->netbios_node_type), &error);
  }
  write_address_list(buf, DHCP_DNS, o->dns, o->dns_count, &error);
  write_address_list(buf, DHCP_WINS, o->wins, o->wins_count, &error);
  write_address_list(buf, DHCP_NTP, o->ntp, o->ntp_count, &error);
  write_address_list(buf, DHCP_NBDD, o->nbdd, o->nbdd_count, &error);
  if (o->netbios_off) {
    // The eight bytes are 43, 6, 1, 4, 0, 0, 0, 2: the outer length 6 covers the sub-option's
    // type, length and four value bytes.
    if (!room_for(buf, 8)) {
      ENGINE_LOG(M_WARN, "build_dhcp_options_string: buffer overflow building DHCP options");
      return false;
    }
    buf_append_u8(buf, DHCP_VENDOR);
    buf_append_u8(buf, 6);
    buf_append_u8(buf, NETBIOS_OFF_SUBOPTION);
    buf_append_u8(buf, 4);
    buf_append_u32be(buf, NETBIOS_OFF_VALUE);
  }
  return !error;
}
